#pragma once

// Certificates the user chose to trust for their own servers (a home
// server's self-signed one), kept in `certificates.json` in the program's
// data folder, one certificate per host:
//
//   {
//     "nas.home.arpa": "3f1c…(the certificate's SHA-256, 64 hex digits)"
//   }
//
// The file is the program's own but anyone could have edited it, and what
// it says lets a server in without the system's trust: it is read as
// outside input. One thing wrong with it and nothing in it is trusted
// (the user is asked again); the file is left as it is until the user
// next trusts a certificate, when the program writes it afresh.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::site {

inline constexpr std::string_view kTrustFileName = "certificates.json";
// The most the file may hold: far more hosts than anyone has servers.
inline constexpr std::size_t kTrustFileLimit = 64 * 1024;

// Host (as the engine names it: lower case, no port, an IPv6 address
// without brackets) → SHA-256 of the certificate's DER bytes, lower-case hex.
using TrustedCertificates = std::map<std::string, std::string, std::less<>>;

// `host` in the one form the file keeps, or none when it is no host name or
// address a certificate could be made out to.
std::optional<std::string> certificate_host(std::string_view host);

// Whether `text` is a SHA-256 as the file keeps it.
bool is_sha256(std::string_view text);

// Reads the file's text; the error says what is wrong, in the program's
// words.
Result<TrustedCertificates> parse_trusted_certificates(std::string_view text);
std::string format_trusted_certificates(const TrustedCertificates& table);

struct LoadedTrust {
  TrustedCertificates table;
  // Why the file's content was not used; none when it was, or when there
  // is no file.
  std::optional<std::string> ignored;
};

// Reads `folder`/certificates.json: a file over kTrustFileLimit, one that
// cannot be read (a directory, no permission) and one parse_trusted_certificates
// refuses are all ignored, with the reason.
LoadedTrust load_trusted_certificates(const std::filesystem::path& folder);

// What the file says about a certificate a server showed.
enum class CertificateVerdict {
  trusted,  // the user trusted exactly this one for this host
  changed,  // the user trusted another one for this host
  unknown,  // the user trusted none for this host
};

// One state of the file to write: its bytes, or none to remove it.
// Generations grow with every change, so a write overtaken by a newer one
// is skipped.
struct TrustWrite {
  std::uint64_t generation = 0;
  std::optional<std::string> bytes;
};

// The user's trusted certificates while the program runs: read from the file
// at the first question, changed on the UI thread, written by a worker
// (write()). Every member may be called from any thread.
class CertificateTrust {
 public:
  // `folder` empty: nothing is read or kept across runs.
  explicit CertificateTrust(std::filesystem::path folder);

  CertificateVerdict verdict(std::string_view host, std::string_view sha256);
  // The user trusts `sha256` for `host`, in place of any other. Nothing
  // changes (and no write is due) for a host or fingerprint the file could
  // not keep.
  std::optional<TrustWrite> trust(std::string_view host, std::string_view sha256);
  // Forgets every certificate (the settings' 清除网站权限).
  TrustWrite forget();
  // Writes `change` atomically; an overtaken one is skipped.
  Status write(const TrustWrite& change);
  // Why the file was ignored when it was read, until it is written again.
  std::optional<std::string> ignored();

 private:
  void load();

  std::filesystem::path folder_;
  std::mutex mutex_;
  bool loaded_ = false;
  TrustedCertificates table_;
  std::optional<std::string> ignored_;
  std::uint64_t generation_ = 0;
  std::mutex writing_;
  std::uint64_t written_ = 0;
};

}  // namespace pelt::site
