#include "site/trusted_certificates.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const std::string kOne(64, 'a');
const std::string kTwo = std::string(63, '0') + "f";

std::string read_text(const fs::path& path) {
  std::ifstream in{path};
  return {std::istreambuf_iterator<char>{in}, {}};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream{path} << text;
}

TEST(TrustedCertificates, WritesWhatItReadsBack) {
  const TrustedCertificates table{{"nas.home.arpa", kOne}, {"192.168.1.2", kTwo}, {"::1", kOne}};
  const std::string text = format_trusted_certificates(table);
  EXPECT_EQ(text, "{\n  \"192.168.1.2\": \"" + kTwo + "\",\n  \"::1\": \"" + kOne +
                      "\",\n  \"nas.home.arpa\": \"" + kOne + "\"\n}\n");
  EXPECT_EQ(parse_trusted_certificates(text), table);
  EXPECT_EQ(parse_trusted_certificates("{}"), TrustedCertificates{});
}

TEST(TrustedCertificates, RefusesTheWholeFileForAnyFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string good = "\"" + kOne + "\"";
  const Case cases[] = {
      {"", "内容不是有效的 JSON"},
      // Cut short while it was written by hand.
      {"{\"nas.home.arpa\": \"" + kOne.substr(0, 20), "内容不是有效的 JSON"},
      {"[]", "内容不是一个 JSON 对象"},
      {good, "内容不是一个 JSON 对象"},
      // Only the one form the program writes names a host.
      {"{\"NAS.home.arpa\": " + good + "}", "“NAS.home.arpa” 不是服务器的主机名"},
      {"{\"nas.home.arpa:8443\": " + good + "}", "“nas.home.arpa:8443” 不是服务器的主机名"},
      {"{\"https://nas.home.arpa\": " + good + "}", "“https://nas.home.arpa” 不是服务器的主机名"},
      {"{\"[::1]\": " + good + "}", "“[::1]” 不是服务器的主机名"},
      {"{\"0x7f.1\": " + good + "}", "“0x7f.1” 不是服务器的主机名"},
      {"{\"user@nas\": " + good + "}", "“user@nas” 不是服务器的主机名"},
      {"{\"\": " + good + "}", "“” 不是服务器的主机名"},
      {"{\"nas\": true}", "“nas” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
      {"{\"nas\": \"" + kOne.substr(1) + "\"}",
       "“nas” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
      {"{\"nas\": \"" + std::string(64, 'A') + "\"}",
       "“nas” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
      {"{\"nas\": \"" + std::string(64, 'g') + "\"}",
       "“nas” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
      {"{\"nas\": {\"sha256\": " + good + "}}",
       "“nas” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
      // One bad entry spoils the good ones beside it.
      {"{\"a.example\": " + good + ", \"b.example\": \"x\"}",
       "“b.example” 的证书指纹不是 SHA-256（64 位小写十六进制数）"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_trusted_certificates(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(TrustedCertificates, HostsAreKeptInTheFormTheEngineNamesThem) {
  EXPECT_EQ(certificate_host("nas.home.arpa"), "nas.home.arpa");
  EXPECT_EQ(certificate_host("NAS.Home.Arpa"), "nas.home.arpa");
  EXPECT_EQ(certificate_host("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(certificate_host("::1"), "::1");
  EXPECT_EQ(certificate_host("0:0::1"), "::1");
  for (const char* refused : {"", "nas:443", "[::1]", "a/b", "a b", "a@b", "https://a", "a?b"})
    EXPECT_EQ(certificate_host(refused), std::nullopt) << refused;
}

TEST(TrustedCertificates, ABadFileIsReportedTrustsNothingAndIsLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> make;
    std::string reason_starts;
  };
  const std::string good = "{\"nas.home.arpa\": \"" + kOne + "\"}";
  const Case cases[] = {
      {"edited by hand", [&](const fs::path& f) { write_text(f, "{\"nas.home.arpa\": 1}"); },
       "“nas.home.arpa” 的证书指纹"},
      {"truncated", [&](const fs::path& f) { write_text(f, good.substr(0, good.size() - 3)); },
       "内容不是有效的 JSON"},
      {"huge",
       [&](const fs::path& f) {
         write_text(
             f, "{\"nas.home.arpa\": \"" + kOne + "\"" + std::string(kTrustFileLimit, ' ') + "}");
       },
       "文件过大"},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }, "无法读取："},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const fs::path file = folder.path() / kTrustFileName;
    c.make(file);
    const auto before = fs::is_directory(file) ? std::string{"(dir)"} : read_text(file);

    const LoadedTrust loaded = load_trusted_certificates(folder.path());
    EXPECT_TRUE(loaded.table.empty()) << c.what;
    ASSERT_TRUE(loaded.ignored) << c.what;
    EXPECT_TRUE(loaded.ignored->starts_with(c.reason_starts)) << c.what << ": " << *loaded.ignored;

    CertificateTrust trust{folder.path()};
    EXPECT_EQ(trust.verdict("nas.home.arpa", kOne), CertificateVerdict::unknown) << c.what;
    EXPECT_TRUE(trust.ignored()) << c.what;
    EXPECT_EQ(fs::is_directory(file) ? std::string{"(dir)"} : read_text(file), before) << c.what;
  }
}

TEST(TrustedCertificates, NoFileTrustsNothingAndSaysNothing) {
  TempFolder folder;
  const LoadedTrust loaded = load_trusted_certificates(folder.path());
  EXPECT_TRUE(loaded.table.empty());
  EXPECT_FALSE(loaded.ignored);
}

TEST(CertificateTrust, TrustsExactlyTheChosenCertificateForItsHost) {
  TempFolder folder;
  CertificateTrust trust{folder.path()};
  EXPECT_EQ(trust.verdict("nas.home.arpa", kOne), CertificateVerdict::unknown);

  auto change = trust.trust("nas.home.arpa", kOne);
  ASSERT_TRUE(change);
  ASSERT_TRUE(trust.write(*change));
  EXPECT_EQ(trust.verdict("nas.home.arpa", kOne), CertificateVerdict::trusted);
  EXPECT_EQ(trust.verdict("nas.home.arpa", kTwo), CertificateVerdict::changed);
  EXPECT_EQ(trust.verdict("other.home.arpa", kOne), CertificateVerdict::unknown);

  // A later start reads the same.
  CertificateTrust later{folder.path()};
  EXPECT_EQ(later.verdict("nas.home.arpa", kOne), CertificateVerdict::trusted);
  EXPECT_EQ(later.verdict("nas.home.arpa", kTwo), CertificateVerdict::changed);

  // A new certificate for the host replaces the old one.
  auto replaced = later.trust("nas.home.arpa", kTwo);
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(later.write(*replaced));
  EXPECT_EQ(parse_trusted_certificates(read_text(folder.path() / kTrustFileName)),
            (TrustedCertificates{{"nas.home.arpa", kTwo}}));
  struct stat info {};
  ASSERT_EQ(stat((folder.path() / kTrustFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST(CertificateTrust, KeepsNothingItCouldNotWriteBack) {
  TempFolder folder;
  CertificateTrust trust{folder.path()};
  EXPECT_FALSE(trust.trust("NAS:8443", kOne));
  EXPECT_FALSE(trust.trust("nas.home.arpa", "not a fingerprint"));
  EXPECT_FALSE(trust.trust("nas.home.arpa", std::string(64, 'F')));
  EXPECT_EQ(trust.verdict("nas.home.arpa", std::string(64, 'F')), CertificateVerdict::unknown);
  EXPECT_FALSE(fs::exists(folder.path() / kTrustFileName));
}

TEST(CertificateTrust, TheNextChoiceReplacesABadFile) {
  TempFolder folder;
  write_text(folder.path() / kTrustFileName, "{broken");
  CertificateTrust trust{folder.path()};
  auto change = trust.trust("nas.home.arpa", kOne);
  ASSERT_TRUE(change);
  ASSERT_TRUE(trust.write(*change));
  EXPECT_FALSE(trust.ignored());
  EXPECT_EQ(parse_trusted_certificates(read_text(folder.path() / kTrustFileName)),
            (TrustedCertificates{{"nas.home.arpa", kOne}}));
}

TEST(CertificateTrust, ForgettingRemovesTheFileAndEveryCertificate) {
  TempFolder folder;
  {
    CertificateTrust trust{folder.path()};
    ASSERT_TRUE(trust.write(*trust.trust("nas.home.arpa", kOne)));
  }
  CertificateTrust trust{folder.path()};
  const TrustWrite forgotten = trust.forget();
  EXPECT_EQ(trust.verdict("nas.home.arpa", kOne), CertificateVerdict::unknown);
  ASSERT_TRUE(trust.write(forgotten));
  EXPECT_FALSE(fs::exists(folder.path() / kTrustFileName));
  ASSERT_TRUE(trust.write(trust.forget()));  // nothing left to remove
}

TEST(CertificateTrust, AnOvertakenWriteIsSkipped) {
  TempFolder folder;
  CertificateTrust trust{folder.path()};
  const auto first = trust.trust("a.example", kOne);
  const auto second = trust.trust("b.example", kTwo);
  ASSERT_TRUE(trust.write(*second));
  ASSERT_TRUE(trust.write(*first));
  EXPECT_EQ(parse_trusted_certificates(read_text(folder.path() / kTrustFileName)),
            (TrustedCertificates{{"a.example", kOne}, {"b.example", kTwo}}));
  const TrustWrite gone = trust.forget();
  ASSERT_TRUE(trust.write(gone));
  ASSERT_TRUE(trust.write(*second));  // older than the removal
  EXPECT_FALSE(fs::exists(folder.path() / kTrustFileName));
}

TEST(CertificateTrust, AFolderInTheFilesPlaceIsNotRemoved) {
  TempFolder folder;
  fs::create_directory(folder.path() / kTrustFileName);
  CertificateTrust trust{folder.path()};
  ASSERT_TRUE(trust.write(trust.forget()));
  EXPECT_TRUE(fs::is_directory(folder.path() / kTrustFileName));
}

}  // namespace
}  // namespace pelt::site
