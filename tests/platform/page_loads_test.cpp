/*
 * Pins how failures below the program become its own terms: load_error_of maps the domain and code
 * of a GError to a LoadError, and certificate_of turns a GTlsCertificate and a set of flags into
 * plain fields. Both are called directly, on errors built in the test and on a fixed PEM text, so
 * no page is loaded.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/gtk/gtk_page_loads.hpp"

namespace pelt::platform::gtk {
namespace {

// A self-signed certificate for nas.home.arpa, made once with openssl.
constexpr const char* kCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBxTCCAWugAwIBAgIUKbJbyVaPz2LD3I+IwUZkBDLxHvMwCgYIKoZIzj0EAwIw
KzEWMBQGA1UEAwwNbmFzLmhvbWUuYXJwYTERMA8GA1UECgwISG9tZSBMYWIwHhcN
MjYxMjE5MTcxODQ4WhcNMzYxMjE2MTcxODQ4WjArMRYwFAYDVQQDDA1uYXMuaG9t
ZS5hcnBhMREwDwYDVQQKDAhIb21lIExhYjBZMBMGByqGSM49AgEGCCqGSM49AwEH
A0IABPMm1OCSxxb43JT6LO7kBAIXE1H2G99ZkxZqHR9EqUTb6JwECMjNCBqnOkaQ
HJNmeQujazF1FsNw4qokUJTZHrujbTBrMB0GA1UdDgQWBBT61QrrEzUdI5Gz5zQt
qa8jvsF6zzAfBgNVHSMEGDAWgBT61QrrEzUdI5Gz5zQtqa8jvsF6zzAPBgNVHRMB
Af8EBTADAQH/MBgGA1UdEQQRMA+CDW5hcy5ob21lLmFycGEwCgYIKoZIzj0EAwID
SAAwRQIgZ0wIy/ue9HYfjjacTYodK09uuFZCi6Z+T6r2hiNrclkCIQCq9AjRM+In
8VSF9wbYki8X4ZnEn9fiYWdrkRAKWUYbXQ==
-----END CERTIFICATE-----
)";

TEST(PageLoadErrors, TheEnginesErrorsBoilDownToWhatTheUserIsTold) {
  // Codes are unique only within their domain, so both make up the key: a cancellation from
  // WEBKIT_NETWORK_ERROR is `cancelled`, while one from G_IO_ERROR is `other`.
  struct Case {
    GQuark domain;
    int code;
    LoadError expected;
  };
  const Case cases[] = {
      // What the engine stops itself, or hands on: never the server's fault.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadError::cancelled},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, LoadError::cancelled},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       LoadError::cancelled},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, LoadError::cancelled},
      {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, LoadError::cancelled},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, LoadError::cancelled},
      // A port the engine will not reach is not reached.
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, LoadError::other},
      // The network's own words (libsoup and GIO below the engine).
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadError::refused},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadError::host_not_found},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadError::host_not_found},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadError::timed_out},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadError::unreachable},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadError::unreachable},
      // A cancellation below the engine is a connection that broke off.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadError::other},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadError::other},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, LoadError::other},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadError::other},
  };
  for (const auto& c : cases) {
    // The message is the same for each case, which leaves only domain and code to tell them apart.
    // The test keeps ownership and frees the error after the call.
    GError* error = g_error_new_literal(c.domain, c.code, "words");
    EXPECT_EQ(load_error_of(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
  // A failure that comes without a GError still has to give a value.
  EXPECT_EQ(load_error_of(nullptr), LoadError::other);
}

TEST(PageLoadErrors, ACertificateIsReadWithItsFingerprintDatesAndProblems) {
  GError* error = nullptr;
  // The length -1 tells GLib that the text ends at its terminating zero.
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kCertificate, -1, &error);
  ASSERT_NE(certificate, nullptr) << (error != nullptr ? error->message : "");
  // The problems come from the flags argument, not from a check of the certificate: the same
  // certificate gives three different lists in this test.
  const auto seen = certificate_of(
      certificate, GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED));
  // The fingerprint is compared as text, so its form counts too: 64 lower-case hex digits for 32
  // bytes, without separators.
  EXPECT_EQ(seen.sha256, "bc171be1e2768c6a95cdc28a584af60dfcb0084eeaa8ca327fc185aba0845d12");
  // Only one part of each name is searched for, so the order and spacing of the other parts may
  // vary.
  EXPECT_NE(seen.subject.find("CN=nas.home.arpa"), std::string::npos) << seen.subject;
  EXPECT_NE(seen.issuer.find("O=Home Lab"), std::string::npos) << seen.issuer;
  // Either date may be missing, and both are dereferenced next.
  ASSERT_TRUE(seen.valid_from && seen.valid_until);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*seen.valid_from), 1797700728);
  // This is 315360000 seconds after the start, or 3650 days of 86400 seconds.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*seen.valid_until), 2113060728);
  // Vectors compare in order, so the sequence of the problems is fixed as well as their presence.
  EXPECT_EQ(seen.problems, (std::vector<CertificateProblem>{CertificateProblem::unknown_issuer,
                                                            CertificateProblem::expired}));
  // A problem the list does not know still counts as one.
  EXPECT_EQ(certificate_of(certificate, GTlsCertificateFlags(1 << 12)).problems,
            std::vector<CertificateProblem>{CertificateProblem::other});
  EXPECT_TRUE(certificate_of(certificate, GTlsCertificateFlags(0)).problems.empty());
  g_object_unref(certificate);
}

}  // namespace
}  // namespace pelt::platform::gtk
