/*
 * Turns minisign text into fixed-size keys and signatures, and checks data against them. The two
 * decode functions take off an outer base64 layer and hand the text inside to the matching parse
 * function, which checks the exact byte count before it copies anything out. What they return is
 * the input of verify, which needs the id, the signature of the data and the signature of the
 * comment all to hold. Bad input comes back as a failed Result; only a libsodium that cannot start
 * ends the process.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vintrel_lib::shell::updater::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Callers may come from several threads or repeatedly; the flag lets one of them initialize
// libsodium while the others wait. Without a working library no signature could be judged, hence
// the abort.
void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
}

// Standard padded base64; line breaks and blanks around it are ignored.
Result<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  init_sodium();
  // Four characters carry three bytes, and the extra three cover a remainder and keep the buffer
  // non-empty for empty text. A 56-character key line gets 45 bytes of room for its 42.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With an end pointer given, libsodium stops at the first character it cannot use and still
  // reports success. Comparing that pointer with the end of the text is what refuses trailing
  // garbage.
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("invalid base64");
  }
  bytes.resize(length);
  return bytes;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line, but a
// blank line in the middle is kept, so positions stay meaningful: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::uint8_t* from) {
  std::copy(from, from + N, out.begin());
}

std::string hex_id(const KeyId& id) {
  // Written as minisign writes it: the id read as a little-endian number.
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Walking from the last byte puts the most significant one first: the bytes 01 02 03 04 05 06 07
  // 08 print as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out += kHex[*it >> 4];
    out += kHex[*it & 15];
  }
  return out;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = split_lines(text);
  if (!lines.empty() && starts_with(lines.front(), kUntrustedPrefix)) {
    lines.erase(lines.begin());
  }
  if (lines.empty()) return fail("the public key has no key line");
  const auto bytes = from_base64(lines.front());
  if (!bytes) return fail("the public key is not valid: " + bytes.error());
  const auto& raw = bytes.value();
  // Two algorithm letters, eight id bytes and 32 key bytes make 42. The size is tested first, so
  // the indexing and the fixed-length copies below stay inside the buffer.
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') {
    return fail("the public key is not an Ed25519 minisign key");
  }
  PublicKey key;
  copy_into(key.key_id, raw.data() + 2);
  copy_into(key.key, raw.data() + 10);
  return key;
}

Result<PublicKey> decode_public_key(std::string_view base64) {
  const auto text = from_base64(base64);
  if (!text) return fail("the public key setting is not valid: " + text.error());
  const auto& bytes = text.value();
  // The view borrows `text`, which lives until the call returns; the parsed key holds copies only.
  return parse_public_key(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  // The line count is tested before any line is indexed. Lines after the fourth are ignored.
  if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
      !starts_with(lines[2], kTrustedPrefix)) {
    return fail("the signature is not a minisign signature");
  }
  const auto signature_bytes = from_base64(lines[1]);
  // Two algorithm letters, eight id bytes and 64 signature bytes make 74.
  if (!signature_bytes || signature_bytes.value().size() != 74) {
    return fail("the signature is not a minisign signature");
  }
  const auto& raw = signature_bytes.value();
  Signature signature;
  if (raw[0] == 'E' && raw[1] == 'D') {
    signature.prehashed = true;
  } else if (!(raw[0] == 'E' && raw[1] == 'd')) {
    return fail("the signature uses an unsupported algorithm");
  }
  copy_into(signature.key_id, raw.data() + 2);
  copy_into(signature.signature, raw.data() + 10);
  // Kept without its prefix, because the global signature covers just these bytes after the
  // signature.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = from_base64(lines[3]);
  if (!global || global.value().size() != 64) {
    return fail("the signature's trusted comment has no valid signature");
  }
  copy_into(signature.global_signature, global.value().data());
  return signature;
}

Result<Signature> decode_signature(std::string_view text) {
  // The prefix holds a colon, which base64 does not use, so plain text and encoded text cannot be
  // confused.
  if (starts_with(text, kUntrustedPrefix)) return parse_signature(text);
  const auto decoded = from_base64(text);
  if (!decoded) return fail("the signature is not valid: " + decoded.error());
  const auto& bytes = decoded.value();
  return parse_signature(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  init_sodium();
  // Compared first so that a different key gets a message naming both ids; the proof itself comes
  // from the two checks below.
  if (signature.key_id != key.key_id) {
    return fail("the update is signed with key " + hex_id(signature.key_id) + ", not with key " +
                hex_id(key.key_id));
  }
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_length = data.size();
  unsigned char hash[crypto_generichash_BYTES_MAX];
  // A prehashed signature covers the 64-byte unkeyed hash, so `message` is turned to the local
  // array, which has to stay alive through the check below.
  if (signature.prehashed) {
    crypto_generichash(hash, sizeof hash, message, message_length, nullptr, 0);
    message = hash;
    message_length = sizeof hash;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_length,
                                  key.key.data()) != 0) {
    return fail("the signature does not match the update");
  }
  // The second signature covers the 64 signature bytes followed by the comment, in that order.
  // This ties the comment to this very signature, so one taken from another release fails.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("the signature's trusted comment does not match");
  }
  return {};
}

}  // namespace vintrel_lib::shell::updater::minisign
