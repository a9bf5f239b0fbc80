// Guards the setup envelope: the companion must open what we seal byte for byte (so the key, the
// associated data and the JSON form are pinned to an independently computed vector and to the openssl
// tool), a changed name or endpoint must not open, and validation must refuse in its stated order.
#include "Shared/Capture/APISetupCrypto.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <string>

#include "Shared/Crypto/ByteEncoding.hpp"
#include "tests/Support/Crypto/ScopedFailingRandom.hpp"
#include "tests/Support/Network/ChildProcess.hpp"

namespace kelmora::apisetup_crypto_test {
namespace {

namespace Setup = APISetupCrypto;
using Error = Setup::CryptoError;

// Byte i holds i, so 16 bytes run 00 to 0F. Passed as salt and nonce, such runs make a build
// repeatable, and kVectorEnvelope holds the encoded 16 and 12 byte runs. The lengths 15 and 11
// serve as the wrong sizes that must be refused.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Computed once with Python's hashlib.pbkdf2_hmac and cryptography's AESGCM from the same inputs.
constexpr std::string_view kVectorEnvelope =
    R"({"_kelmoraSetup":{"auth":{"ciphertext":"wdURNDkJqyouG9sa","iterations":600000,"kdf":"PBKDF2-SHA256",)"
    R"("nonce":"AAECAwQFBgcICQoL","salt":"AAECAwQFBgcICQoLDA0ODw","tag":"XZYekyjDaqbB4ySNY5gkWg","type":"bearer"},)"
    R"("endpoint":"https:\/\/capture.example\/api","name":"Studio","version":1}})";

// Call this only on a result that failed: error() on a std::expected has that as its precondition.
// It keeps the table checks to one expression.
Setup::CryptoError errorOf(const auto& result) {
  return result.error();
}

// Parses the constant anew on each call, so a test may change its payload without touching
// another's. value() throws if the parse fails, which fails the calling test at once.
APISetupPayload vectorPayload() {
  return Setup::parseQRString(kVectorEnvelope).value();
}

TEST(SetupEnvelopeTest, TheFixedVectorBuildsOpensAndMatchesTheOpensslKdf) {
  // Salt and nonce are given, so nothing is drawn and the bytes can be compared. The blanks around
  // the name and the dashes in the code must be dropped on the way, and a nullopt connection id
  // must leave no key in the JSON.
  const auto envelope = Setup::buildEnvelope("  Studio ", "https://capture.example/api", std::nullopt,
                                             "secret-token", "ABCD-EFGH-JKLM", counting(16), counting(12));
  ASSERT_TRUE(envelope);
  const auto json = Setup::encodeEnvelopeJSON(*envelope);
  ASSERT_TRUE(json);
  // A byte comparison also pins what a JSON parser would let pass: the order of the keys, the
  // slashes written as \/ and the base64 text without padding.
  EXPECT_EQ(*json, kVectorEnvelope);
  EXPECT_EQ(json->size(), 280u);
  // The code is typed here with a space and a newline where the build had dashes. Both forms
  // normalise to ABCDEFGHJKLM, so they give the same key.
  EXPECT_EQ(Setup::decryptPayload(envelope->kelmoraSetup, "ABCD EFGH\nJKLM"), "secret-token");

  // deriveKey gets the code already normalised, because the openssl call below is given that same
  // text as its password. A dash left in on either side would give another key.
  const auto key = Setup::deriveKey("ABCDEFGHJKLM", counting(16), Setup::iterations);
  ASSERT_TRUE(key);
  // Needs an openssl tool on the machine that has the kdf command. The digest, salt, iteration
  // count and 32 byte length must match those used by deriveKey, or the comparison means nothing.
  const auto openssl = testing::runProcess(
      {"openssl", "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "pass:ABCDEFGHJKLM",
       "-kdfopt", "hexsalt:" + hexEncode(counting(16)), "-kdfopt", "iter:600000", "PBKDF2"},
      std::chrono::seconds(60));
  ASSERT_EQ(openssl.exitCode, 0) << openssl.output;
  std::string expected;
  // Keeps the hex digits and lowers their case, so output such as "AB:0C" becomes "ab0c", the form
  // hexEncode gives. The cast to unsigned char is needed because isxdigit is undefined for
  // negative char values.
  for (const char c : openssl.output)
    if (std::isxdigit(static_cast<unsigned char>(c))) expected.push_back(static_cast<char>(std::tolower(c)));
  EXPECT_EQ(hexEncode(key->span()), expected);
}

TEST(SetupEnvelopeTest, WhatOpensAndWhatDoesNot) {
  const APISetupPayload sealed = vectorPayload();
  struct Case {
    const char* name;
    std::function<void(APISetupPayload&)> change;
    const char* code;
    std::expected<std::string, Error> result;
  };
  // The two error kinds show how far a payload got. A lower case m is a legal code character, so
  // that code reaches decryption and fails there with the wrong key, while O or an 11 character
  // code is refused beforehand. A count of 600001 gives invalidParameters, not decryptFailed, so
  // it is refused as a parameter. The tag edit turns its fourth character from e to A, which still
  // decodes to the right length and so fails as a tag that does not match.
  const Case cases[] = {
      {"asBuilt", [](APISetupPayload&) {}, "ABCD-EFGH-JKLM", "secret-token"},
      {"caseFlippedLetter", [](APISetupPayload&) {}, "ABCD-EFGH-JKLm", std::unexpected(Error::decryptFailed)},
      {"letterOutsideAlphabet", [](APISetupPayload&) {}, "ABCD-EFGH-JKLO",
       std::unexpected(Error::invalidSetupCode)},
      {"shortCode", [](APISetupPayload&) {}, "ABCD-EFGH-JKL", std::unexpected(Error::invalidSetupCode)},
      {"changedName", [](APISetupPayload& p) { p.name = "Studio2"; }, "ABCDEFGHJKLM",
       std::unexpected(Error::decryptFailed)},
      {"changedEndpoint", [](APISetupPayload& p) { p.endpoint = "https://capture.example/apj"; },
       "ABCDEFGHJKLM", std::unexpected(Error::decryptFailed)},
      {"nameWithBlanksStillBinds", [](APISetupPayload& p) { p.name = " Studio\n"; }, "ABCDEFGHJKLM",
       "secret-token"},
      {"connectionIdIsNotBound", [](APISetupPayload& p) { p.connectionId = "another-connection"; },
       "ABCDEFGHJKLM", "secret-token"},
      {"changedIterationsBeforeDerivation", [](APISetupPayload& p) { p.auth.iterations = 600001; },
       "ABCDEFGHJKLM", std::unexpected(Error::invalidParameters)},
      {"changedTag", [](APISetupPayload& p) { p.auth.tag[3] = p.auth.tag[3] == 'A' ? 'B' : 'A'; },
       "ABCDEFGHJKLM", std::unexpected(Error::decryptFailed)},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh copy, so one row's change cannot cause the next row's result.
    APISetupPayload payload = sealed;
    c.change(payload);
    // Comparing two std::expected objects checks the credential on success and the error kind on
    // failure, so one line serves both sorts of row.
    EXPECT_EQ(Setup::decryptPayload(payload, c.code), c.result) << c.name;
  }
}

// With salt and nonce left out, each build draws its own, so equal inputs must still give
// different sealed fields. The credential keeps its outer blanks, unlike the name and endpoint,
// because it has to come back exactly as entered.
TEST(SetupEnvelopeTest, FreshBuildsDifferAndKeepTheCredentialAsGiven) {
  const auto a = Setup::buildEnvelope("S", "https://h.example", "conn-1", " spaced token ", "ABCDEFGHJKLM");
  const auto b = Setup::buildEnvelope("S", "https://h.example", "conn-1", " spaced token ", "ABCDEFGHJKLM");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->kelmoraSetup.auth.salt, b->kelmoraSetup.auth.salt);
  EXPECT_NE(a->kelmoraSetup.auth.nonce, b->kelmoraSetup.auth.nonce);
  EXPECT_NE(a->kelmoraSetup.auth.ciphertext, b->kelmoraSetup.auth.ciphertext);
  EXPECT_NE(a->kelmoraSetup.auth.tag, b->kelmoraSetup.auth.tag);
  EXPECT_EQ(a->kelmoraSetup.connectionId, "conn-1");
  EXPECT_EQ(Setup::decryptPayload(a->kelmoraSetup, "ABCDEFGHJKLM"), " spaced token ");
}

// A failing random source never seals with a salt, nonce or code that could be guessed, nor ends the
// program: what needs a draw fails with encryptFailed, and a build given its salt and nonce draws none.
TEST(SetupEnvelopeTest, AFailingRandomSourceFailsWhatNeedsADraw) {
  // Stays in scope to the end of the test, so each call below runs while random draws fail.
  test::ScopedFailingRandom broken;
  EXPECT_EQ(errorOf(Setup::buildEnvelope("S", "https://h.example", {}, "token", "ABCDEFGHJKLM")),
            Error::encryptFailed);
  // A given salt is not enough: the nonce still has to be drawn, and that draw fails.
  EXPECT_EQ(
      errorOf(Setup::buildEnvelope("S", "https://h.example", {}, "token", "ABCDEFGHJKLM", counting(16))),
      Error::encryptFailed);
  // Success while the random source is broken shows that supplied values are used without a draw.
  EXPECT_TRUE(Setup::buildEnvelope("S", "https://h.example", {}, "token", "ABCDEFGHJKLM", counting(16),
                                   counting(12)));
  EXPECT_EQ(errorOf(Setup::generateSetupCode()), Error::encryptFailed);
}

TEST(SetupEnvelopeTest, BuildRefusesInItsOrder) {
  struct Case {
    const char* name;
    const char* envelopeName;
    const char* endpoint;
    std::optional<std::string_view> connectionId;
    const char* credential;
    const char* code;
    // Left empty in most rows. The last two rows shorten one value and keep the other at its right
    // length, so the short one alone explains the refusal.
    std::optional<std::vector<std::uint8_t>> salt, nonce;
    Error error;
  };
  // A row with two faults shows which check runs first. The first row has a bad connection id and
  // an ftp endpoint, and the id is reported; the second has a blank name and an http endpoint, and
  // the endpoint is reported. A blank endpoint counts as emptyField, not as invalidEndpoint.
  const Case cases[] = {
      {"badConnectionIdFirst", "S", "ftp://x", "a_b", "t", "ABCDEFGHJKLM", {}, {}, Error::invalidParameters},
      {"endpointBeforeName", " ", "http://x", {}, "t", "ABCDEFGHJKLM", {}, {}, Error::invalidEndpoint},
      {"blankName", " \n", "https://x", {}, "t", "ABCDEFGHJKLM", {}, {}, Error::emptyField},
      {"blankEndpoint", "S", "  ", {}, "t", "ABCDEFGHJKLM", {}, {}, Error::emptyField},
      {"badCode", "S", "https://x", {}, "t", "ABCDEFGHJKL0", {}, {}, Error::invalidSetupCode},
      {"emptyCredential", "S", "https://x", {}, "", "ABCDEFGHJKLM", {}, {}, Error::emptyField},
      {"shortSalt",
       "S",
       "https://x",
       {},
       "t",
       "ABCDEFGHJKLM",
       counting(15),
       counting(12),
       Error::invalidParameters},
      {"shortNonce",
       "S",
       "https://x",
       {},
       "t",
       "ABCDEFGHJKLM",
       counting(16),
       counting(11),
       Error::invalidParameters},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(Setup::buildEnvelope(c.envelopeName, c.endpoint, c.connectionId, c.credential, c.code,
                                           c.salt, c.nonce)),
              c.error)
        << c.name;
}

TEST(SetupEnvelopeTest, ValidationOrderAndNormalisation) {
  const APISetupPayload good = vectorPayload();
  struct Case {
    const char* name;
    std::function<void(APISetupPayload&)> change;
    std::optional<Error> error;
  };
  // Apart from the rows with several faults, each row changes one field of a valid payload.
  // Unpadded base64 shows the length limits: 20 characters decode to 15 bytes and 23 to 17, both
  // refused, while the 24 character padded form of 16 bytes passes. A connection id may have 128
  // characters but not 129.
  const Case cases[] = {
      {"versionFirst",
       [](auto& p) {
         // Three fields are wrong together, so unsupportedVersion can only win if the version is
         // looked at before the endpoint and the auth type.
         p.version = 2;
         p.endpoint = "ftp://x";
         p.auth.type = "x";
       },
       Error::unsupportedVersion},
      {"blankEndpoint", [](auto& p) { p.endpoint = " \t"; }, Error::emptyField},
      {"httpEndpoint", [](auto& p) { p.endpoint = "http://capture.example"; }, Error::invalidEndpoint},
      {"ftpEndpoint", [](auto& p) { p.endpoint = "ftp://capture.example"; }, Error::invalidEndpoint},
      {"noScheme", [](auto& p) { p.endpoint = "capture.example/api"; }, Error::invalidEndpoint},
      {"noHost", [](auto& p) { p.endpoint = "https:///api"; }, Error::invalidEndpoint},
      {"blankNameGoodEndpoint", [](auto& p) { p.name = "  "; }, Error::emptyField},
      {"blankNameBadEndpoint",
       [](auto& p) {
         // A blank name alone gives emptyField. With a bad endpoint beside it the endpoint error
         // must win, so the scheme check comes before the name check.
         p.name = "  ";
         p.endpoint = "http://x";
       },
       Error::invalidEndpoint},
      {"capitalBearer", [](auto& p) { p.auth.type = "Bearer"; }, Error::invalidParameters},
      {"otherKdf", [](auto& p) { p.auth.kdf = "PBKDF2-SHA1"; }, Error::invalidParameters},
      {"iterations600001", [](auto& p) { p.auth.iterations = 600001; }, Error::invalidParameters},
      {"salt15", [](auto& p) { p.auth.salt = "AAECAwQFBgcICQoLDA0O"; }, Error::invalidParameters},
      {"salt17", [](auto& p) { p.auth.salt = "AAECAwQFBgcICQoLDA0ODxA"; }, Error::invalidParameters},
      {"saltPadded", [](auto& p) { p.auth.salt = "AAECAwQFBgcICQoLDA0ODw=="; }, std::nullopt},
      {"saltStandardAlphabet", [](auto& p) { p.auth.tag = "XZYekyjDaqbB4ySNY5gkWg=="; }, std::nullopt},
      {"emptyCiphertext", [](auto& p) { p.auth.ciphertext = ""; }, Error::invalidParameters},
      {"nonce11", [](auto& p) { p.auth.nonce = "AAECAwQFBgcICQo"; }, Error::invalidParameters},
      {"blankConnectionIdIsNone", [](auto& p) { p.connectionId = "  "; }, std::nullopt},
      {"twoCharacterId", [](auto& p) { p.connectionId = "ab"; }, Error::invalidParameters},
      {"id128", [](auto& p) { p.connectionId = std::string(128, 'a'); }, std::nullopt},
      {"id129", [](auto& p) { p.connectionId = std::string(129, 'a'); }, Error::invalidParameters},
      {"idUnderscore", [](auto& p) { p.connectionId = "a_bc"; }, Error::invalidParameters},
      {"idUpperUUID", [](auto& p) { p.connectionId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; }, std::nullopt},
      {"capitalScheme", [](auto& p) { p.endpoint = " HTTPS://capture.example/api "; }, std::nullopt},
  };
  for (const Case& c : cases) {
    APISetupPayload payload = good;
    c.change(payload);
    const auto valid = Setup::validatePayload(payload);
    if (c.error) {
      ASSERT_FALSE(valid) << c.name;
      EXPECT_EQ(valid.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(valid) << c.name;
    }
  }
  // The table only asks whether a payload is accepted. This part reads the returned value: the
  // endpoint loses its outer blanks but keeps its capital scheme, and a blank connection id
  // becomes an absent one.
  APISetupPayload spaced = good;
  spaced.endpoint = " HTTPS://capture.example/api ";
  spaced.connectionId = " \n";
  const auto valid = Setup::validatePayload(spaced);
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->endpoint, "HTTPS://capture.example/api");
  EXPECT_FALSE(valid->connectionId);
}

TEST(SetupEnvelopeTest, ReadingAndTheSizeLimit) {
  struct Case {
    std::string text;
    std::optional<Error> error;
  };
  std::string nullId(kVectorEnvelope);
  // Inserted just before the endpoint key, with a closing comma, so the text stays valid JSON. A
  // null connection id and an unknown key must both be accepted.
  nullId.insert(nullId.find("\"endpoint\""), R"("connectionId":null,"extra":[1],)");
  std::string textIterations(kVectorEnvelope);
  // The first 600000 in the text is the iteration count. In quotes it becomes a string, which must
  // be refused, not converted to a number.
  textIterations.replace(textIterations.find("600000"), 6, "\"600000\"");
  // The last row has each required key, so it decodes, and its version 2 is what gets reported
  // despite the empty fields. The row with the wrong outer key fails earlier, as decodeFailed.
  const Case cases[] = {
      {std::string(kVectorEnvelope), std::nullopt},
      {nullId, std::nullopt},
      {textIterations, Error::decodeFailed},
      {"not json", Error::decodeFailed},
      {R"({"_kelmora":{}})", Error::decodeFailed},
      {R"({"_kelmoraSetup":{"version":2,"name":"","endpoint":"","auth":{"type":"","kdf":"","iterations":0,"salt":"","nonce":"","ciphertext":"","tag":""}}})",
       Error::unsupportedVersion},
  };
  for (const Case& c : cases) {
    const auto parsed = Setup::parseQRString(c.text);
    if (c.error)
      EXPECT_EQ(errorOf(parsed), *c.error) << c.text;
    else
      EXPECT_TRUE(parsed) << c.text;
  }

  // Each byte of the name adds one to the encoding: 900 bytes pass, 901 do not.
  APISetupEnvelope envelope{vectorPayload()};
  // The vector is 280 bytes with the 6 letter name Studio, and 900 - 280 = 620, so a name of 626
  // letters lands exactly on the limit.
  envelope.kelmoraSetup.name = std::string(6 + 620, 'n');
  EXPECT_EQ(Setup::encodeEnvelopeJSON(envelope).value().size(), 900u);
  envelope.kelmoraSetup.name.push_back('n');
  EXPECT_EQ(errorOf(Setup::encodeEnvelopeJSON(envelope)), Error::payloadTooLarge);
}

TEST(SetupCodeTest, DrawingNormalisingAndDisplay) {
  // Codes are random, so many are drawn: 200 codes of 12 characters give 2400 chances for a
  // character outside the alphabet to show. They are checked without normalising, so the generator
  // must return the plain form without dashes.
  for (int i = 0; i < 200; ++i) {
    const std::string code = Setup::generateSetupCode().value();
    ASSERT_TRUE(Setup::isValidNormalizedSetupCode(code)) << code;
  }
  // The no-break space is two bytes in UTF-8, so it has to be recognised as a whole character, not
  // byte by byte.
  EXPECT_EQ(Setup::normalizeSetupCode(" ABCD-EFGH\n JK\u00A0LM\t"), "ABCDEFGHJKLM");
  // Covers the excluded characters 0, 1, I, O and l, then lengths 11 and 13 around the required
  // 12.
  for (const char* bad : {"ABCDEFGHJKL0", "ABCDEFGHJKL1", "ABCDEFGHJKLI", "ABCDEFGHJKLO", "ABCDEFGHJKLl",
                          "ABCDEFGHJKL", "ABCDEFGHJKLMN"})
    EXPECT_FALSE(Setup::isValidNormalizedSetupCode(bad)) << bad;
  // The exclusions depend on case: o is allowed though O is not, just as L is allowed though l is
  // not.
  EXPECT_TRUE(Setup::isValidNormalizedSetupCode("abcdefghjkmo"));
  EXPECT_EQ(Setup::formatSetupCodeForDisplay("ABCDEFGHJKLM"), "ABCD-EFGH-JKLM");
  // Display groups by length alone, so twelve characters outside the alphabet are still grouped.
  // The next call has 11 left once its dashes go, and returns them ungrouped.
  EXPECT_EQ(Setup::formatSetupCodeForDisplay("0000-1111-IIII"), "0000-1111-IIII");
  EXPECT_EQ(Setup::formatSetupCodeForDisplay("ABC-DEFGH-JKL"), "ABCDEFGHJKL");
}

TEST(SetupCodeTest, KeyDerivationAndAssociatedDataRules) {
  EXPECT_EQ(errorOf(Setup::deriveKey("", counting(16), 1)), Error::invalidParameters);
  EXPECT_EQ(errorOf(Setup::deriveKey("pw", counting(15), 1)), Error::invalidParameters);
  EXPECT_EQ(errorOf(Setup::deriveKey("pw", counting(16), 0)), Error::invalidParameters);
  // The count is widened to 64 bits before 1 is added, so the sum does not overflow. It is the
  // first value too large for an int and must be refused, not narrowed.
  EXPECT_EQ(errorOf(Setup::deriveKey("pw", counting(16), std::int64_t{INT_MAX} + 1)),
            Error::invalidParameters);
  // This is 2 to the power 32, whose low 32 bits are all zero, so narrowing it would lose the
  // whole count.
  EXPECT_EQ(errorOf(Setup::deriveKey("pw", counting(16), std::int64_t{4294967296})),
            Error::invalidParameters);
  // A count of 1 is accepted here; the fixed 600000 is enforced on the payload, not by the
  // derivation.
  EXPECT_EQ(Setup::deriveKey("pw", counting(16), 1).value().size(), 32u);

  const auto aad = Setup::makeAAD("", "");
  // Empty fields still leave both separators, giving 16 + 2 = 18 bytes. A hex escape takes in any
  // hex digits after it, so text added behind \x1F may need a literal of its own.
  std::string expected = "KELMORA-SETUP-V1\x1F\x1F";
  EXPECT_EQ(std::string(aad.begin(), aad.end()), expected);
  EXPECT_EQ(Setup::aadPrefix.size(), 16u);
}

}  // namespace
}  // namespace kelmora::apisetup_crypto_test
