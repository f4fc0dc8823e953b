#include "site/same_site.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace pelt::site {
namespace {

struct SameSiteCase {
  const char* page;
  const char* link;
  bool same;
};

void PrintTo(const SameSiteCase& c, std::ostream* out) {
  *out << c.page << " -> " << c.link;
}

class SameSite : public ::testing::TestWithParam<SameSiteCase> {};

TEST_P(SameSite, JudgesByRegistrableDomain) {
  const SameSiteCase& c = GetParam();
  EXPECT_EQ(same_site(c.page, c.link), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameSite,
    ::testing::Values(
        // Subdomains of one registrable domain are one site.
        SameSiteCase{"https://example.com/a", "https://example.com/b", true},
        SameSiteCase{"https://example.com/", "https://docs.example.com/x", true},
        SameSiteCase{"https://app.example.com/", "https://a.b.example.com/", true},
        SameSiteCase{"https://WWW.Example.COM/", "https://example.com/", true},
        SameSiteCase{"https://example.com/", "https://example.org/", false},
        SameSiteCase{"https://example.com/", "https://notexample.com/", false},
        // The scheme counts, the port does not.
        SameSiteCase{"https://example.com/", "http://example.com/", false},
        SameSiteCase{"https://example.com/", "https://example.com:8443/", true},
        SameSiteCase{"http://127.0.0.1:8080/", "http://127.0.0.1:9090/", true},
        // Public suffixes: every user of github.io and every name under
        // co.uk is a site of its own.
        SameSiteCase{"https://alice.github.io/", "https://bob.github.io/", false},
        SameSiteCase{"https://alice.github.io/", "https://docs.alice.github.io/", true},
        SameSiteCase{"https://alice.github.io/", "https://github.io/", false},
        SameSiteCase{"https://shop.example.co.uk/", "https://www.example.co.uk/", true},
        SameSiteCase{"https://example.co.uk/", "https://other.co.uk/", false},
        SameSiteCase{"https://example.co.uk/", "https://co.uk/", false},
        // Addresses are sites of their own, down to the address.
        SameSiteCase{"http://127.0.0.1/", "http://127.0.0.1/x", true},
        SameSiteCase{"http://127.0.0.1/", "http://127.0.0.2/", false},
        SameSiteCase{"http://192.168.1.10/", "http://10.168.1.10/", false},
        SameSiteCase{"http://[::1]:8000/", "http://[::1]/x", true},
        SameSiteCase{"http://[::1]/", "http://[::2]/", false},
        // localhost has no registrable domain: only itself.
        SameSiteCase{"http://localhost:3000/", "http://localhost:5000/", true},
        SameSiteCase{"http://localhost/", "http://app.localhost/", false},
        SameSiteCase{"http://localhost/", "http://127.0.0.1/", false},
        // Only web addresses have a site.
        SameSiteCase{"https://example.com/", "mailto:a@example.com", false},
        SameSiteCase{"file:///tmp/a", "file:///tmp/b", false},
        SameSiteCase{"not an address", "not an address", false}));

TEST(LinkRule, TellsTheScriptTheDomainAndWhetherSubdomainsCount) {
  EXPECT_EQ(link_rule("https://www.example.co.uk/app", true),
            R"({"scheme":"https:","domain":"example.co.uk","exact":false})");
  EXPECT_EQ(link_rule("http://127.0.0.1:4000/", true),
            R"({"scheme":"http:","domain":"127.0.0.1","exact":true})");
  EXPECT_EQ(link_rule("http://localhost:4000/", true),
            R"({"scheme":"http:","domain":"localhost","exact":true})");
  EXPECT_EQ(link_rule("https://github.io/", true),
            R"({"scheme":"https:","domain":"github.io","exact":true})");
  // Off, or a document without a site: every link leaves.
  EXPECT_EQ(link_rule("https://www.example.co.uk/app", false), "null");
  EXPECT_EQ(link_rule("about:blank", true), "null");
}

}  // namespace
}  // namespace pelt::site
