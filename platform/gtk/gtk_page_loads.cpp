#include "platform/gtk/gtk_page_loads.hpp"

#include <algorithm>

#include "platform/gtk/shared.hpp"
#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

// Certificates refused in this run, newest last, kept for allow_certificate:
// the engine allows a certificate object, not its fingerprint. A page
// that meets many bad certificates keeps the latest few.
constexpr std::size_t kRefusedCertificatesKept = 16;

std::optional<std::chrono::system_clock::time_point> time_of(GDateTime* when) {
  if (when == nullptr)
    return std::nullopt;
  const auto seconds = std::chrono::seconds{g_date_time_to_unix(when)};
  g_date_time_unref(when);
  return std::chrono::system_clock::time_point{seconds};
}

std::string take_text(gchar* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

std::string sha256_of(GTlsCertificate* certificate) {
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (der == nullptr)
    return {};
  std::string sum = take_text(g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len));
  g_byte_array_unref(der);
  return sum;
}

std::string host_of(const char* address) {
  if (address == nullptr)
    return {};
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return {};
  const char* host = g_uri_get_host(uri);
  std::string text = host != nullptr ? host : "";
  g_uri_unref(uri);
  return text;
}

void keep_refused(Shared& s, GTlsCertificate* certificate, const std::string& sha256) {
  auto& kept = s.refused_certificates;
  std::erase_if(kept, [&](const auto& entry) {
    if (entry.first != sha256)
      return false;
    g_object_unref(entry.second);
    return true;
  });
  if (kept.size() == kRefusedCertificatesKept) {
    g_object_unref(kept.front().second);
    kept.erase(kept.begin());
  }
  kept.emplace_back(sha256, G_TLS_CERTIFICATE(g_object_ref(certificate)));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError* error,
                        gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr || !entry->hooks.loads.failed || error == nullptr)
    return FALSE;
  LoadFailure failure;
  failure.address = address != nullptr ? address : "";
  failure.error = load_error_of(error);
  failure.detail = error->message != nullptr ? error->message : "";
  // The engine reports only the page itself here: its frames and parts
  // fail inside the page.
  failure.main_frame = true;
  auto hook = entry->hooks.loads.failed;
  hook(failure);
  // The engine's own error page (English, with nothing to do) stays away.
  return TRUE;
}

gboolean on_tls_errors(WebKitWebView*, const char* address, GTlsCertificate* certificate,
                       GTlsCertificateFlags problems, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr || !entry->hooks.loads.certificate_refused || certificate == nullptr)
    return FALSE;
  CertificateFailure failure;
  failure.address = address != nullptr ? address : "";
  failure.host = host_of(address);
  failure.certificate = certificate_of(certificate, problems);
  keep_refused(*ref.shared, certificate, failure.certificate.sha256);
  auto hook = entry->hooks.loads.certificate_refused;
  hook(failure);
  return TRUE;
}

void on_load_event(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri != nullptr ? uri : "";
  if (event == WEBKIT_LOAD_STARTED && entry->hooks.loads.started) {
    auto hook = entry->hooks.loads.started;
    hook(address);
  } else if (event == WEBKIT_LOAD_COMMITTED && entry->hooks.loads.connection) {
    auto hook = entry->hooks.loads.connection;
    hook(address, page_certificate(view));
  }
}

}  // namespace

LoadError load_error_of(const GError* error) {
  if (error == nullptr)
    return LoadError::other;
  // The engine reports the loads it stops itself (a newer load, a stop)
  // in its own domain. A cancellation from below it (GIO's) is a load
  // that broke off: the engine shows its error page for one. Seen once
  // under heavy load in place of a refused certificate.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
    return LoadError::cancelled;
  // What the engine's own policy stops: the program's navigation policy,
  // a response that became a download ("frame load interrupted"), a type
  // it cannot show, media handed to its player. A port the engine refuses
  // to reach is a failure to reach, though.
  if (error->domain == WEBKIT_POLICY_ERROR)
    return error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT ? LoadError::other
                                                                         : LoadError::cancelled;
  if (error->domain == WEBKIT_PLUGIN_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
    return LoadError::cancelled;
  if (error->domain == G_RESOLVER_ERROR)
    return LoadError::host_not_found;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadError::refused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadError::timed_out;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadError::unreachable;
      default:
        break;
    }
  }
  return LoadError::other;
}

Certificate certificate_of(GTlsCertificate* certificate, GTlsCertificateFlags problems) {
  Certificate seen;
  seen.subject = take_text(g_tls_certificate_get_subject_name(certificate));
  seen.issuer = take_text(g_tls_certificate_get_issuer_name(certificate));
  seen.valid_from = time_of(g_tls_certificate_get_not_valid_before(certificate));
  seen.valid_until = time_of(g_tls_certificate_get_not_valid_after(certificate));
  seen.sha256 = sha256_of(certificate);
  const std::pair<GTlsCertificateFlags, CertificateProblem> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::unknown_issuer},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::bad_identity},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::not_yet_valid},
      {G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::expired},
      {G_TLS_CERTIFICATE_REVOKED, CertificateProblem::revoked},
      {G_TLS_CERTIFICATE_INSECURE, CertificateProblem::insecure},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::other},
  };
  for (const auto& [flag, problem] : names) {
    if ((problems & flag) != 0)
      seen.problems.push_back(problem);
  }
  // A flag this list does not know still is a problem.
  unsigned known = 0;
  for (const auto& [flag, _] : names) known |= flag;
  if ((problems & ~known) != 0 &&
      std::ranges::find(seen.problems, CertificateProblem::other) == seen.problems.end())
    seen.problems.push_back(CertificateProblem::other);
  return seen;
}

std::optional<Certificate> page_certificate(WebKitWebView* view) {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags problems{};
  if (!webkit_web_view_get_tls_info(view, &certificate, &problems) || certificate == nullptr)
    return std::nullopt;
  return certificate_of(certificate, problems);
}

void watch_page_loads(Shared& shared, const std::string& label, WebKitWebView* view) {
  connect(shared, label, view, "load-failed", on_load_failed);
  connect(shared, label, view, "load-failed-with-tls-errors", on_tls_errors);
  connect(shared, label, view, "load-changed", on_load_event);
}

Status allow_refused_certificate(Shared& shared, std::string_view host, std::string_view sha256) {
  const auto found = std::ranges::find_if(shared.refused_certificates,
                                          [&](const auto& entry) { return entry.first == sha256; });
  if (found == shared.refused_certificates.end())
    return fail("no page was refused this certificate");
  if (host.empty())
    return fail("no host to allow the certificate for");
  const std::string name{host};
  webkit_web_context_allow_tls_certificate_for_host(shared.context, found->second, name.c_str());
  return {};
}

}  // namespace pelt::platform::gtk
