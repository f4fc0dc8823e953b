/*
 * Checks which addresses a user may enter as the site, and in what form they are kept. Tables of
 * inputs feed one parameterised test, which compares the accepted href or else the error message
 * with the expected answer. Inputs that do not parse as a complete URL get the first message;
 * those that parse but have another scheme or a reserved host get the second. Separate tests pin
 * the wording of the messages, the limits of trimming and the parts of the parsed result.
 */
#include "settings/site_url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pelt::settings {
namespace {

// The views point at string literals, which live as long as the program. A view made from a
// literal ends at the first NUL, so an input with one inside would be cut.
struct SiteCase {
  std::string_view input;
  std::string_view answer;  // the accepted href, or the message
};

// GoogleTest finds this through the argument's namespace and shows the input in a failure, instead
// of the raw bytes of the struct.
void PrintTo(const SiteCase& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

class CheckSiteUrl : public testing::TestWithParam<SiteCase> {};

TEST_P(CheckSiteUrl, AnswersAsExpected) {
  const auto result = check_site_url(GetParam().input);
  // One comparison covers both outcomes: an address accepted by mistake shows its href against the
  // expected message, and the reverse.
  EXPECT_EQ(result ? result->href() : result.error(), GetParam().answer);
}

// The tables use the program's constants, so a change of wording fails in the test below alone and
// not in every row.
constexpr std::string_view kFirst = kIncompleteAddress;
constexpr std::string_view kSecond = kUnreachableAddress;

TEST(CheckSiteUrlMessages, AreTheProgramsTexts) {
  EXPECT_EQ(kFirst, "请输入完整网址，例如 https://example.com");
  EXPECT_EQ(kSecond, "请输入可访问的 HTTP 或 HTTPS 网站地址");
}

// None of these is an absolute URL with a usable host. They lack a scheme or a host, have a space
// inside the host, or a port above 65535, as 99999 is. The rows of mere white space, U+3000 and
// U+00A0 included, are empty after trimming.
INSTANTIATE_TEST_SUITE_P(
    Incomplete, CheckSiteUrl,
    testing::Values(SiteCase{"", kFirst}, SiteCase{"   ", kFirst}, SiteCase{"\t\r\n", kFirst},
                    SiteCase{"\xE3\x80\x80\xC2\xA0", kFirst}, SiteCase{"example.com", kFirst},
                    SiteCase{"www.example.com/path", kFirst}, SiteCase{"http://", kFirst},
                    SiteCase{"https:///", kFirst}, SiteCase{"http://x:99999/", kFirst},
                    SiteCase{"http://exa mple.com/", kFirst}, SiteCase{"//example.com", kFirst}));

// "example.com:8080" and "localhost:3000" belong here, not above: the part before the colon is a
// valid scheme, so they parse as URLs of an unknown kind. "example.com" without a colon has no
// scheme and gets the first message.
INSTANTIATE_TEST_SUITE_P(
    NotAWebSite, CheckSiteUrl,
    testing::Values(SiteCase{"ftp://x", kSecond}, SiteCase{"mailto:a@b.c", kSecond},
                    SiteCase{"example.com:8080", kSecond}, SiteCase{"localhost:3000", kSecond},
                    SiteCase{"file:///etc/passwd", kSecond}, SiteCase{"file://host/x", kSecond},
                    SiteCase{"javascript:alert(1)", kSecond}, SiteCase{"ws://example.com", kSecond},
                    SiteCase{"pelt://app.pelt.localhost/index.html", kSecond},
                    SiteCase{"data:text/html,x", kSecond},
                    SiteCase{"foo://example.com/", kSecond}));

// The runtime's own hosts, however they are spelled.
INSTANTIATE_TEST_SUITE_P(
    ReservedHosts, CheckSiteUrl,
    testing::Values(SiteCase{"http://app.pelt.localhost/", kSecond},
                    SiteCase{"https://ipc.pelt.localhost/x", kSecond},
                    SiteCase{"HTTP://APP.PELT.LOCALHOST./", kSecond},
                    SiteCase{"http://ipc.pelt.localhost.:8080/", kSecond},
                    SiteCase{"http://u:p@app.pelt.localhost/", kSecond},
                    SiteCase{"http://app%2Epelt.localhost/", kSecond},
                    SiteCase{"http://\xEF\xBD\x81pp\xE3\x80\x82pelt.localhost/", kSecond},
                    // Neighbours of the reserved hosts are ordinary sites.
                    SiteCase{"http://x.app.pelt.localhost/", "http://x.app.pelt.localhost/"},
                    SiteCase{"http://app.pelt.localhost.evil/", "http://app.pelt.localhost.evil/"},
                    SiteCase{"http://app.pelt.localhost../", "http://app.pelt.localhost../"},
                    SiteCase{"http://localhost/", "http://localhost/"}));

// The answers are the normalised form: scheme and host in lower case, an empty path as "/", a
// non-ASCII host in Punycode. A port is dropped only when it is the default of its own scheme, so
// 443 goes from https but stays with http. The literal for "bücher" is split because a hex escape
// takes in every hex digit after it, and the "c" would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Accepted, CheckSiteUrl,
    testing::Values(SiteCase{"http://127.0.0.1:8080/abc", "http://127.0.0.1:8080/abc"},
                    SiteCase{"  HTTPS://EXAMPLE.COM  ", "https://example.com/"},
                    SiteCase{"\xE3\x80\x80https://example.com\xE3\x80\x80", "https://example.com/"},
                    SiteCase{"\xC2\xA0https://example.com\xC2\xA0", "https://example.com/"},
                    SiteCase{"\xE2\x80\xA8https://example.com\xE2\x80\xA9", "https://example.com/"},
                    SiteCase{"\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xC2\x85\x0B\x0C"
                             "http://x\xE2\x80\x80\xE2\x80\x87",
                             "http://x/"},
                    SiteCase{"https://example.com:443/", "https://example.com/"},
                    SiteCase{"http://example.com:443/", "http://example.com:443/"},
                    SiteCase{"http://[::1]:3000/", "http://[::1]:3000/"},
                    SiteCase{"https://b\xC3\xBC"
                             "cher.de",
                             "https://xn--bcher-kva.de/"},
                    SiteCase{"http:example.com", "http://example.com/"},
                    SiteCase{"https://user:pw@example.com/a?b#c",
                             "https://user:pw@example.com/a?b#c"}));

TEST(CheckSiteUrlTrim, LeavesInnerWhiteSpaceAndNonWhiteSpaceAlone) {
  // U+200B and U+FEFF are not White_Space: they stay and make the URL invalid.
  EXPECT_EQ(check_site_url("\xE2\x80\x8Bhttps://example.com").error(), kFirst);
  // A byte order mark is a likely leftover of pasted text, yet it is not stripped.
  EXPECT_EQ(check_site_url("\xEF\xBB\xBFhttps://example.com").error(), kFirst);
  // The same U+3000 that is trimmed at the ends is an error inside the host.
  EXPECT_EQ(check_site_url("https://exa\xE3\x80\x80mple.com").error(), kFirst);
}

TEST(CheckSiteUrlResult, IsTheParsedUrl) {
  // The port stays because it is not the default for https, and the origin then carries it but
  // leaves out the path.
  const auto url = check_site_url(" https://Example.com:8443/a ");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->origin(), "https://example.com:8443");
}

}  // namespace
}  // namespace pelt::settings
