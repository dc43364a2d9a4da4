#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vintrel_lib::shell::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the file's BLAKE2b-512 hash was signed; "Ed": the file itself
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The public key's text: "untrusted comment: ..." and the key line, or the key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// The key as the build configuration holds it: base64 of the public key's text.
Result<PublicKey> decode_public_key(std::string_view base64);

// The four lines of a ".minisig" file.
Result<Signature> parse_signature(std::string_view text);

// A signature as a release manifest carries it: base64 of the ".minisig" file, or its text.
Result<Signature> decode_signature(std::string_view text);

// Checks the key id, the signature of the data and the signature of the trusted comment.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace vintrel_lib::shell::updater::minisign
