#pragma once

// How a website view's page loads end (LoadHooks): failures of the page
// itself, refused certificates and the certificate of each page shown, as
// WebKitGTK reports them. UI thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/page_loads.hpp"

namespace pelt::platform::gtk {

struct Shared;

// What the engine's error says, boiled down (see LoadError).
LoadError load_error_of(const GError* error);

// The certificate and the problems the TLS library found with it.
Certificate certificate_of(GTlsCertificate* certificate, GTlsCertificateFlags problems);

// The certificate of the page `view` shows, none for a plain connection.
std::optional<Certificate> page_certificate(WebKitWebView* view);

// Connects a website view's load hooks (a popup's too).
void watch_page_loads(Shared& shared, const std::string& label, WebKitWebView* view);

// WebViews::allow_certificate.
Status allow_refused_certificate(Shared& shared, std::string_view host, std::string_view sha256);

}  // namespace pelt::platform::gtk
