/*
 * Compares the project's own signature check with the minisign program on the same files, keys and
 * signatures. The keys are made once for the suite, and each case signs a file, alters the file or
 * the signature, and expects the same verdict from both sides. The later tests look at the error
 * for a foreign key, at empty files, at the two forms of a public key and at malformed text, where
 * fixed strings take the place of fresh signatures.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/updater/minisign.hpp"
#include "updater/update_rig.hpp"

namespace {

using namespace vintrel_lib::shell::updater;
using namespace vintrel_test::update_rig;
using vintrel_test::TempDir;

// Lines count from zero, so in a signature of four lines index 2 is the trusted comment and index
// 3 the global signature. An index past the end changes nothing. Every line of the result ends in
// a newline, even if the last one had none.
std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (int i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

// Keys and signatures made by minisign itself in the test run.
class MinisignTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    keys_ = new Keys(dir_->path() / "keys");
    other_keys_ = new Keys(dir_->path() / "other");
  }
  static void TearDownTestSuite() {
    // The keys go before the folder that holds their files.
    delete other_keys_;
    delete keys_;
    delete dir_;
  }

  static fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_->path() / name;
    write_file(path, bytes);
    return path;
  }

  // The key has to decode, otherwise the calling test fails. A signature that cannot be decoded
  // counts as a refusal, like one that does not verify, so the result matches the yes or no of
  // minisign.
  static bool we_accept(const fs::path& data, const std::string& signature, const Keys& keys) {
    const auto key = minisign::decode_public_key(keys.setting());
    EXPECT_TRUE(key.ok()) << key.error();
    const auto parsed = minisign::decode_signature(signature);
    if (!parsed) return false;
    return minisign::verify(key.value(), parsed.value(), read_file(data)).ok();
  }

  static inline TempDir* dir_ = nullptr;
  static inline Keys* keys_ = nullptr;
  static inline Keys* other_keys_ = nullptr;
};

TEST_F(MinisignTest, AgreesWithMinisignOnGoodAndTamperedSignatures) {
  const std::string bundle = make_tar_gz(installation_entries("0.2.0"));
  struct Case {
    const char* name;
    // The path is passed by reference, so a case can point to another file instead of overwriting
    // the one that was signed.
    bool legacy;
    // Changes the signed file or the signature after signing.
    std::function<void(fs::path& data, std::string& signature)> tamper;
    bool valid;
  };
  const Case cases[] = {
      {"prehashed", false, [](fs::path&, std::string&) {}, true},
      {"legacy", true, [](fs::path&, std::string&) {}, true},
      {"tampered bundle", false,
       [&](fs::path& data, std::string&) {
         std::string bytes = bundle;
         // Flips one bit in the middle and keeps the length, so a check of the size alone would
         // not notice it. The legacy case below changes the length instead.
         bytes[bytes.size() / 2] ^= 1;
         data = file("tampered.tar.gz", bytes);
       },
       false},
      {"tampered bundle, legacy", true,
       [&](fs::path& data, std::string&) { data = file("longer.tar.gz", bundle + "x"); }, false},
      {"edited trusted comment", false,
       [](fs::path&, std::string& signature) {
         // The bundle and its own signature still match here. Only the global signature, which
         // also covers the trusted comment, can reveal the edit.
         signature = replace_line(signature, 2, "trusted comment: timestamp:0\tfile:other");
       },
       false},
      {"edited trusted comment, legacy", true,
       [](fs::path&, std::string& signature) {
         signature = replace_line(signature, 2, "trusted comment: ");
       },
       false},
      {"signature of another file", false,
       [&](fs::path&, std::string& signature) {
         signature = sign(file("another", "another file"), *keys_);
       },
       false},
      {"global signature of another signature", false,
       [&](fs::path&, std::string& signature) {
         const std::string other = sign(file("another2", "x"), *keys_);
         std::istringstream in(other);
         std::string line;
         // After four reads the variable holds the fourth line, a global signature made with the
         // right key but for another file's signature. It must not be accepted in this one.
         for (int i = 0; i < 4; ++i) std::getline(in, line);
         signature = replace_line(signature, 3, line);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path data = file("bundle.tar.gz", bundle);
    std::string signature = sign(data, *keys_, {c.legacy});
    c.tamper(data, signature);

    // Asking minisign first also checks the table itself: an expectation that minisign does not
    // share fails here.
    EXPECT_EQ(minisign_accepts(data, signature, *keys_), c.valid);
    EXPECT_EQ(we_accept(data, signature, *keys_), c.valid);
    // The same signature text wrapped in base64, the form in which the release manifest carries
    // it, has to give the same verdict.
    EXPECT_EQ(we_accept(data, base64(signature), *keys_), c.valid) << "base64 form";
  }
}

TEST_F(MinisignTest, RefusesASignatureOfAnotherKey) {
  const fs::path data = file("bundle.tar.gz", "bundle bytes");
  for (bool legacy : {false, true}) {
    const std::string signature = sign(data, *other_keys_, {legacy});
    EXPECT_FALSE(minisign_accepts(data, signature, *keys_));
    EXPECT_FALSE(we_accept(data, signature, *keys_));

    // we_accept returns only yes or no, so the steps are repeated here to reach the message. It
    // must name the foreign key and not merely report a signature that does not match.
    const auto key = minisign::decode_public_key(keys_->setting()).value();
    const auto verdict =
        minisign::verify(key, minisign::decode_signature(signature).value(), read_file(data));
    ASSERT_FALSE(verdict.ok());
    EXPECT_NE(verdict.error().find("signed with key"), std::string::npos) << verdict.error();
  }
}

TEST_F(MinisignTest, VerifiesAnEmptyFileInBothForms) {
  const fs::path data = file("empty", "");
  // An empty file is a valid input: a signature over zero bytes has to verify in both forms and
  // must not be taken for missing data.
  for (bool legacy : {false, true}) {
    const std::string signature = sign(data, *keys_, {legacy});
    EXPECT_TRUE(minisign_accepts(data, signature, *keys_));
    EXPECT_TRUE(we_accept(data, signature, *keys_)) << legacy;
  }
}

TEST_F(MinisignTest, ReadsTheBuiltInKeyForm) {
  // minisign writes the key id in the comment without leading zeros, so the length of a
  // throw-away key's setting varies; the built-in key's own length is checked with the settings.
  const std::string setting = keys_->setting();
  const auto from_setting = minisign::decode_public_key(setting);
  const auto from_text = minisign::parse_public_key(read_file(keys_->pub));
  ASSERT_TRUE(from_setting.ok()) << from_setting.error();
  ASSERT_TRUE(from_text.ok());
  // Both ways of reading have to give the same key and the same key id, because the id is what a
  // signature is matched against first.
  EXPECT_EQ(from_setting.value().key, from_text.value().key);
  EXPECT_EQ(from_setting.value().key_id, from_text.value().key_id);
}

TEST(Minisign, RefusesMalformedKeysAndSignatures) {
  const char* keys[] = {
      "", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IG9ubHkgYSBjb21tZW50Cg==",  // a comment only
      "UldRVg==",                                                             // too short
  };
  for (const char* key : keys) EXPECT_FALSE(minisign::decode_public_key(key).ok()) << key;

  const std::string good_line2 =
      "RUTiKVZ0TgG1tGI5abROclvIdHKUl2ab9U4ErTHmURR1jOUDXqX2kVEHB9mv33Fq1YYo+0WZdQRr/"
      "LPUeXLFfMKcEADM9iUNrwA=";
  const std::string global =
      "GwFdfvKGqvA2+yryIXiMBE7e+wHP6VZgWck8E859I52KfWAycjmjVGOsbD8w14ZBkyRheKPRMgMYvb9eLpNAAA==";
  // Each text departs from the four expected lines in one way: lines missing, a third line without
  // its prefix, or a field of the wrong size. Cutting four base64 characters takes away exactly
  // three bytes, so the rest is still valid base64 and must be refused for its length.
  const std::string signatures[] = {
      "",
      "untrusted comment: x\n" + good_line2 + "\n",
      "untrusted comment: x\n" + good_line2 + "\ntrusted comment: t\n",
      "untrusted comment: x\n" + good_line2 + "\nnot a trusted comment\n" + global + "\n",
      "untrusted comment: x\n" + good_line2.substr(4) + "\ntrusted comment: t\n" + global + "\n",
      // "Ex" is no algorithm of minisign's.
      "untrusted comment: x\nRXgg" + good_line2.substr(4) + "\ntrusted comment: t\n" + global +
          "\n",
      "untrusted comment: x\n" + good_line2 + "\ntrusted comment: t\nAAAA\n",
  };
  for (const auto& signature : signatures) {
    EXPECT_FALSE(minisign::decode_signature(signature).ok()) << signature;
  }
  // The same parts in the right order do decode, which shows that the refusals above come from the
  // change made in each text and not from the strings themselves.
  EXPECT_TRUE(minisign::decode_signature("untrusted comment: x\n" + good_line2 +
                                         "\ntrusted comment: t\n" + global + "\n")
                  .ok());
}

}  // namespace
