#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/url.hpp"

namespace pelt::url {
namespace {

struct HrefCase {
  std::string_view input;
  std::string_view href;  // empty: the parser must fail
};

void PrintTo(const HrefCase& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

class ParseHref : public testing::TestWithParam<HrefCase> {};

TEST_P(ParseHref, GivesTheBrowsersSerialization) {
  const HrefCase& c = GetParam();
  const auto url = parse_url(c.input);
  if (c.href.empty()) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->href(), c.href);
  // Serialization is idempotent.
  const auto again = parse_url(url->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *url);
}

INSTANTIATE_TEST_SUITE_P(
    SchemeAndShape, ParseHref,
    testing::Values(HrefCase{"", ""}, HrefCase{"example.com", ""}, HrefCase{"//example.com", ""},
                    HrefCase{"1http://x", ""}, HrefCase{"http", ""},
                    HrefCase{"HTTP://EXAMPLE.COM", "http://example.com/"},
                    HrefCase{"http:example.com", "http://example.com/"},
                    HrefCase{"http:\\\\\\example.com\\a", "http://example.com/a"},
                    HrefCase{"https:////x", "https://x/"}, HrefCase{"http://", ""},
                    HrefCase{"http:///", ""}, HrefCase{"example.com:8080", "example.com:8080"},
                    HrefCase{"mailto:a@b.c", "mailto:a@b.c"}, HrefCase{"a+b-c.d:x", "a+b-c.d:x"},
                    HrefCase{"javascript:alert(1)", "javascript:alert(1)"}));

INSTANTIATE_TEST_SUITE_P(
    TrimmingAndControls, ParseHref,
    testing::Values(HrefCase{"  http://x/  ", "http://x/"},
                    HrefCase{"\x01\x1F http://x/\x7F", "http://x/%7F"},
                    HrefCase{"ht\ttp://e\nx\r.com/a\tb", "http://ex.com/ab"},
                    HrefCase{"\xC2\xA0http://x/", ""},  // U+00A0 is not a C0 control
                    HrefCase{std::string_view("http://x/\0", 10), "http://x/"},
                    HrefCase{std::string_view("http://x/a\0b", 12), "http://x/a%00b"}));

INSTANTIATE_TEST_SUITE_P(
    Userinfo, ParseHref,
    testing::Values(HrefCase{"http://u:p@x/", "http://u:p@x/"},
                    HrefCase{"http://u:@x/", "http://u@x/"},
                    HrefCase{"http://:p@x/", "http://:p@x/"}, HrefCase{"http://@x/", "http://x/"},
                    HrefCase{"http://a@b@x/", "http://a%40b@x/"},
                    HrefCase{"http://a:b:c@x/", "http://a:b%3Ac@x/"},
                    HrefCase{"http://a b\"<>`{}|^;=[]@x/",
                             "http://a%20b%22%3C%3E%60%7B%7D%7C%5E%3B%3D%5B%5D@x/"},
                    HrefCase{"http://ü:ß@x/", "http://%C3%BC:%C3%9F@x/"},
                    HrefCase{"http://u@/", ""}, HrefCase{"http://u@", ""},
                    HrefCase{"http://u@:80/", ""}));

INSTANTIATE_TEST_SUITE_P(
    Ports, ParseHref,
    testing::Values(HrefCase{"http://x:80/", "http://x/"}, HrefCase{"https://x:443", "https://x/"},
                    HrefCase{"http://x:000443/", "http://x:443/"},
                    HrefCase{"http://x:0", "http://x:0/"},
                    HrefCase{"http://x:65535", "http://x:65535/"}, HrefCase{"http://x:65536", ""},
                    HrefCase{"http://x:99999999999999999999", ""},
                    HrefCase{"http://x:/", "http://x/"}, HrefCase{"http://x:8a/", ""},
                    HrefCase{"http://x: 1/", ""}, HrefCase{"http://:80/", ""},
                    HrefCase{"ws://x:80", "ws://x/"}, HrefCase{"wss://x:443", "wss://x/"},
                    HrefCase{"ftp://x:21", "ftp://x/"}, HrefCase{"foo://x:80", "foo://x:80"},
                    HrefCase{"file://x:80/", ""}, HrefCase{"http://x:\\", "http://x/"}));

INSTANTIATE_TEST_SUITE_P(
    Ipv4, ParseHref,
    testing::Values(
        HrefCase{"http://127.0.0.1/", "http://127.0.0.1/"},
        HrefCase{"http://0x7f.1/", "http://127.0.0.1/"},
        HrefCase{"http://0177.0.0.1/", "http://127.0.0.1/"},
        HrefCase{"http://2130706433/", "http://127.0.0.1/"},
        HrefCase{"http://0x7F000001/", "http://127.0.0.1/"},
        HrefCase{"http://1.2.3/", "http://1.2.0.3/"},
        HrefCase{"http://1.65535/", "http://1.0.255.255/"}, HrefCase{"http://1.16777216/", ""},
        HrefCase{"http://4294967295/", "http://255.255.255.255/"},
        HrefCase{"http://4294967296/", ""}, HrefCase{"http://256.1.1.1/", ""},
        HrefCase{"http://1.2.3.4.5/", ""}, HrefCase{"http://1.2.3.4./", "http://1.2.3.4/"},
        HrefCase{"http://1.2.3.4../", "http://1.2.3.4../"}, HrefCase{"http://1..2/", ""},
        HrefCase{"http://0x/", "http://0.0.0.0/"}, HrefCase{"http://09/", ""},
        HrefCase{"http://foo.09/", ""}, HrefCase{"http://foo.0x10/", ""},
        HrefCase{"http://foo.0xg/", "http://foo.0xg/"},
        HrefCase{"http://1.2.3a/", "http://1.2.3a/"},
        HrefCase{"http://%31.%32.%33.%34/", "http://1.2.3.4/"},
        HrefCase{"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xE3\x80\x82\x31/",
                 "http://127.0.0.1/"},  // full-width digits, ideographic full stop
        HrefCase{"foo://1.2.3/", "foo://1.2.3/"}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, ParseHref,
    testing::Values(HrefCase{"http://[::1]/", "http://[::1]/"},
                    HrefCase{"http://[::]/", "http://[::]/"},
                    HrefCase{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
                    HrefCase{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
                    HrefCase{"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
                    HrefCase{"http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
                    HrefCase{"http://[ABCD::EF]/", "http://[abcd::ef]/"},
                    HrefCase{"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
                    HrefCase{"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
                    HrefCase{"http://[::1.2.3]/", ""}, HrefCase{"http://[::01.2.3.4]/", ""},
                    HrefCase{"http://[::1.2.3.256]/", ""},
                    HrefCase{"http://[1:2:3:4:5:6:7:8:9]/", ""}, HrefCase{"http://[1::2::3]/", ""},
                    HrefCase{"http://[:1]/", ""}, HrefCase{"http://[1:]/", ""},
                    HrefCase{"http://[12345::]/", ""}, HrefCase{"http://[::1/", ""},
                    HrefCase{"http://[::1]x/", ""},
                    HrefCase{"http://[::1]:8080/", "http://[::1]:8080/"},
                    HrefCase{"foo://[::1]/", "foo://[::1]/"}, HrefCase{"foo://[v1.x]/", ""}));

INSTANTIATE_TEST_SUITE_P(
    Domains, ParseHref,
    testing::Values(
        HrefCase{"http://ex%41mple.com/", "http://example.com/"},
        HrefCase{"http://b\xC3\xBC"
                 "cher.de/",
                 "http://xn--bcher-kva.de/"},
        HrefCase{"http://XN--BCHER-KVA.de/", "http://xn--bcher-kva.de/"},
        HrefCase{"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},  // ß kept (non-transitional)
        HrefCase{"http://\xCF\x82.com/", "http://xn--3xa.com/"},     // final sigma kept
        HrefCase{"http://\xF0\x9F\x92\xA9.la/", "http://xn--ls8h.la/"},
        HrefCase{"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "http://ex.com/"},  // full width
        HrefCase{"http://a\xC2\xAD"
                 "b.com/",
                 "http://ab.com/"},        // soft hyphen is ignored
        HrefCase{"http://\xC2\xAD/", ""},  // ... and nothing is left
        HrefCase{"http://a\xE2\x80\x8D"
                 "b/",
                 ""},  // ZWJ outside its context
        HrefCase{"http://\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D/", "http://xn--11b6iy14e/"},
        HrefCase{"http://\xD7\x90\xD7\x91.com/", "http://xn--4dbc.com/"},
        HrefCase{"http://a\xD7\x90.com/", ""},  // bidi rule: R inside an LTR label
        HrefCase{"http://xn--a.com/", ""}, HrefCase{"http://xn--/", ""},
        HrefCase{"http://xn--abc-.com/", ""},  // decodes to ASCII only
        HrefCase{"http://-a-.com/", "http://-a-.com/"}, HrefCase{"http://ab--c/", "http://ab--c/"},
        HrefCase{"http://\xCC\x81"
                 "a.com/",
                 ""},  // leading combining mark
        HrefCase{"http://a..b/", "http://a..b/"}, HrefCase{"http://./", "http://./"},
        HrefCase{"http://%EF%BB%BFx.com/", "http://x.com/"}, HrefCase{"http://%FF.com/", ""},
        HrefCase{"http://%zz/", ""}, HrefCase{"http://a%00b/", ""}, HrefCase{"http://a b/", ""},
        HrefCase{"http://a<b/", ""}, HrefCase{"http://a^b/", ""}, HrefCase{"http://a|b/", ""},
        HrefCase{"http://a%7Cb/", ""},
        HrefCase{"http://a\x7F"
                 "b/",
                 ""},
        HrefCase{"http://\xEF\xBF\xBD/", ""}, HrefCase{"http://\xFF/", ""},
        HrefCase{"http://a.b.c.0x/", ""}));

INSTANTIATE_TEST_SUITE_P(OpaqueHosts, ParseHref,
                         testing::Values(HrefCase{"foo://H%41st/", "foo://H%41st/"},
                                         HrefCase{"foo://h\xC3\xB6/", "foo://h%C3%B6/"},
                                         HrefCase{"foo://h ost/", ""}, HrefCase{"foo://h^/", ""},
                                         HrefCase{"foo://h%/", "foo://h%/"},
                                         HrefCase{"foo://", "foo://"}, HrefCase{"foo://:1/", ""},
                                         HrefCase{"foo://u@/", ""}));

INSTANTIATE_TEST_SUITE_P(
    Paths, ParseHref,
    testing::Values(HrefCase{"http://x/a/./b/../c", "http://x/a/c"},
                    HrefCase{"http://x/a/%2e/b/%2E%2e/c", "http://x/a/c"},
                    HrefCase{"http://x/a/.%2e/b", "http://x/b"},
                    HrefCase{"http://x/../../..", "http://x/"},
                    HrefCase{"http://x/a/..", "http://x/"}, HrefCase{"http://x/a/.", "http://x/a/"},
                    HrefCase{"http://x/a\\b\\..\\c", "http://x/a/c"},
                    HrefCase{"http://x/%2e%2e%2e", "http://x/%2e%2e%2e"},
                    HrefCase{"http://x/a b\"<>`{}^|", "http://x/a%20b%22%3C%3E%60%7B%7D%5E|"},
                    HrefCase{"http://x/\xC3\xBC%zz", "http://x/%C3%BC%zz"},
                    HrefCase{"foo://x/a\\b", "foo://x/a\\b"}, HrefCase{"foo://x/..", "foo://x/"},
                    HrefCase{"foo:/.//x", "foo:/.//x"}, HrefCase{"foo:/..//x", "foo:/.//x"},
                    HrefCase{"foo:////x", "foo:////x"}, HrefCase{"foo:/a/..//b", "foo:/.//b"},
                    HrefCase{"foo:a b", "foo:a b"}, HrefCase{"foo:a ?q", "foo:a%20?q"},
                    HrefCase{"foo:a\x01\xC3\xBC", "foo:a%01%C3%BC"}));

INSTANTIATE_TEST_SUITE_P(
    Files, ParseHref,
    testing::Values(HrefCase{"file:", "file:///"}, HrefCase{"file:x", "file:///x"},
                    HrefCase{"file://localhost/x", "file:///x"},
                    HrefCase{"file://LOCALHOST/x", "file:///x"},
                    HrefCase{"file://host/x", "file://host/x"},
                    HrefCase{"file:///C|/a/../..", "file:///C:/"},
                    HrefCase{"file://C:/x", "file:///C:/x"}, HrefCase{"file:C|\\x", "file:///C:/x"},
                    HrefCase{"file://host/C:/x", "file://host/C:/x"},
                    HrefCase{"file:///C::/../../", "file:///"},
                    HrefCase{"file:\\\\host\\share", "file://host/share"},
                    HrefCase{"file://1.2.3/", "file://1.2.0.3/"},
                    HrefCase{"file://[::1]/", "file://[::1]/"}, HrefCase{"file://u@h/", ""}));

INSTANTIATE_TEST_SUITE_P(
    QueryAndFragment, ParseHref,
    testing::Values(HrefCase{"http://x/?a b\"#c d", "http://x/?a%20b%22#c%20d"},
                    HrefCase{"http://x/?'", "http://x/?%27"}, HrefCase{"foo://x/?'", "foo://x/?'"},
                    HrefCase{"http://x/?\xC3\xBC<>", "http://x/?%C3%BC%3C%3E"},
                    HrefCase{"http://x/#`<>\"", "http://x/#%60%3C%3E%22"},
                    HrefCase{"http://x/##?", "http://x/##?"}, HrefCase{"http://x?", "http://x/?"},
                    HrefCase{"http://x#", "http://x/#"}, HrefCase{"foo:?x", "foo:?x"}));

TEST(ParseUrl, ReadsInvalidUtf8AsReplacementCharacters) {
  // One U+FFFD per maximal invalid subsequence, as TextDecoder does.
  auto url = parse_url("http://x/\xFF\xE2\x82/\xED\xA0\x80");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://x/%EF%BF%BD%EF%BF%BD/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(parse_url("\xC0http://x/").has_value());
}

TEST(ParseUrl, SplitsComponents) {
  const auto url = parse_url("HTTPS://user:pa%20ss@Example.COM:8443/a/b?q=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "pa%20ss");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_TRUE(url->special());
  EXPECT_EQ(url->origin(), "https://example.com:8443");

  const auto mail = parse_url("mailto:a@b.c");
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->host.has_value());
  EXPECT_TRUE(mail->opaque_path);
  EXPECT_EQ(mail->pathname(), "a@b.c");
  EXPECT_EQ(mail->origin(), "null");
}

TEST(ParseUrl, NamesTheFailure) {
  EXPECT_EQ(parse_url("nope").error(), "invalid URL");
  EXPECT_EQ(parse_url("http://x:99999/").error(), "invalid port");
  EXPECT_EQ(parse_url("http://[1::2::3]/").error(), "invalid IPv6 address");
  EXPECT_EQ(parse_url("http://1.2.3.256/").error(), "invalid IPv4 address");
  EXPECT_EQ(parse_url("http:///").error(), "missing host");
}

TEST(ParseUrl, OriginOfBlobIsTheInnerOrigin) {
  EXPECT_EQ(parse_url("blob:https://a.com:1/x")->origin(), "https://a.com:1");
  EXPECT_EQ(parse_url("blob:foo:bar")->origin(), "null");
  EXPECT_EQ(parse_url("file:///x")->origin(), "null");
}

// Long inputs stay linear: these would take minutes if any state rescanned
// its buffer per character.
TEST(ParseUrl, HandlesLongInputs) {
  const std::size_t n = 200000;
  EXPECT_TRUE(parse_url("http://x/" + std::string(n, 'a')).has_value());
  EXPECT_TRUE(parse_url("http://x/" + std::string(n, '/')).has_value());
  std::string dots = "http://x";
  for (std::size_t i = 0; i < n / 4; ++i) {
    dots += "/a/..";
  }
  EXPECT_EQ(parse_url(dots)->href(), "http://x/");
  EXPECT_TRUE(parse_url("http://" + std::string(n, '@') + "x/").has_value());
  EXPECT_TRUE(parse_url("http://" + std::string(n, 'a') + ".com/").has_value());
  EXPECT_FALSE(parse_url("http://" + std::string(n, '.') + "1/").has_value());
  EXPECT_TRUE(parse_url("foo://" + std::string(n, '[')).has_value() == false);
  std::string wide = "http://";
  for (std::size_t i = 0; i < n / 500; ++i) {
    for (int k = 0; k < 500; ++k) {
      wide += "\xC3\xBC";
    }
    wide += '.';
  }
  EXPECT_TRUE(parse_url(wide).has_value());
  EXPECT_FALSE(parse_url("http://x:" + std::string(n, '9')).has_value());
}

// ICU's UTS #46 refuses to Punycode-encode a label of more than 1000 code
// points, as Chromium does; such a label is far beyond any DNS limit.
TEST(ParseUrl, RefusesNonAsciiLabelsOverAThousandCodePoints) {
  std::string label;
  for (int i = 0; i < 1000; ++i) {
    label += "\xC3\xBC";
  }
  EXPECT_TRUE(parse_url("http://" + label + "/").has_value());
  EXPECT_FALSE(parse_url("http://" + label + "\xC3\xBC/").has_value());
}

}  // namespace
}  // namespace pelt::url
