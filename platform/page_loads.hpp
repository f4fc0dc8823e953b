#pragma once

// How a view's page loads end: the failures the engine reports for the page
// itself (never for its images, scripts or frames), the certificates it
// refuses, and the certificate of each page it shows. The hooks are grouped
// with the view's others (WebViewHooks::loads).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelt::platform {

// Why the page's own load ended without a page, in the engine's terms
// boiled down to what the program tells its user.
enum class LoadError {
  // Not a failure of the server: the load was stopped (a newer load, the
  // user, the program's own navigation policy, a response that became a
  // download or that the engine hands to a plug-in).
  cancelled,
  refused,         // the machine answered, but nothing takes connections on that port
  host_not_found,  // the name does not resolve
  timed_out,       // the server did not answer in time
  unreachable,     // no route to the network or the host
  other,           // the connection broke, a protocol error, …
};

// A document of the view that failed to load.
struct LoadFailure {
  std::string address;
  LoadError error = LoadError::other;
  // The engine reports the page itself only; a policy still checks.
  bool main_frame = true;
  // The engine's own words, for the log (English, technical).
  std::string detail;
};

// What is wrong with a certificate, as the TLS library says it.
enum class CertificateProblem {
  unknown_issuer,  // not signed by an authority the system trusts (self-signed, a private one)
  bad_identity,    // made out to another name than the host's
  not_yet_valid,
  expired,
  revoked,
  insecure,  // a weak algorithm or key
  other,
};

// A server's certificate as the engine saw it.
struct Certificate {
  std::string subject;  // the distinguished name, "CN=…,O=…"
  std::string issuer;
  std::optional<std::chrono::system_clock::time_point> valid_from;
  std::optional<std::chrono::system_clock::time_point> valid_until;
  // The SHA-256 of its DER bytes: 64 lower-case hex digits.
  std::string sha256;
  // Empty for a certificate the system trusts.
  std::vector<CertificateProblem> problems;
};

// The engine refused the certificate of the server of `address` (the page
// itself, never one of its parts) and shows nothing of it.
struct CertificateFailure {
  std::string address;
  std::string host;  // as the engine allows certificates: without the port
  Certificate certificate;
};

struct LoadHooks {
  // The view has started loading a new page (a link, a reload, a history
  // step): nothing of it has arrived yet.
  std::function<void(const std::string& address)> started;
  // The page's load ended without a page (LoadFailure). The engine shows
  // none of its own error pages: what the user sees is the host's business.
  std::function<void(const LoadFailure& failure)> failed;
  // The engine refused a certificate (see WebViews::allow_certificate).
  std::function<void(const CertificateFailure& failure)> certificate_refused;
  // The view shows a new page from `address`: its certificate for an
  // encrypted connection (with the problems the engine let pass because
  // the certificate was allowed), none for a plain one.
  std::function<void(const std::string& address, const std::optional<Certificate>& certificate)>
      connection;
};

}  // namespace pelt::platform
