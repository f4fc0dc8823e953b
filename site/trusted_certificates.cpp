/*
 * Keeps a table from host name to the SHA-256 fingerprint of the certificate accepted for it,
 * backed by a JSON file in one folder. The file is read once, by the first call that needs the
 * table. After that verdict() answers from memory, while trust() and forget() change memory and
 * return a numbered change, which reaches the disk only when it is passed to write(). One mutex
 * guards the table and another the file, so a verdict does not wait for the disk.
 */
#include "site/trusted_certificates.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/atomic_file.hpp"
#include "url/url.hpp"

namespace pelt::site {
namespace {

std::string in_quotes(std::string_view text) {
  return "“" + std::string{text} + "”";
}

}  // namespace

// Callers compare the result with their input: equal means the host was already in its one form.
// "example.com:8443" takes the IPv6 branch because of its colon and fails to parse there.
std::optional<std::string> certificate_host(std::string_view host) {
  // These characters would let the parser see more than a host: "a/b" would pass as host "a" with
  // a path.
  if (host.empty() || host.find_first_of("/?#@[] \t\r\n\\") != std::string_view::npos)
    return std::nullopt;
  // An IPv6 address is named without brackets, as the engine names it; the
  // URL parser writes every other host in its one serialized form.
  const bool ipv6 = host.find(':') != std::string_view::npos;
  const std::string address =
      ipv6 ? "https://[" + std::string{host} + "]/" : "https://" + std::string{host} + "/";
  auto parsed = url::parse_url(address);
  if (!parsed || !parsed->host || parsed->port || !parsed->username.empty() ||
      !parsed->password.empty())
    return std::nullopt;
  std::string serialized = *parsed->host;
  if (ipv6) {
    if (serialized.size() < 2 || serialized.front() != '[')
      return std::nullopt;
    // "[::1]" has 5 characters, so 3 are kept from index 1: "::1".
    serialized = serialized.substr(1, serialized.size() - 2);
  }
  return serialized;
}

// Lower case only, because verdict() compares fingerprints as plain strings.
bool is_sha256(std::string_view text) {
  if (text.size() != 64)
    return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

// One bad entry fails the whole text; no partial table is returned.
Result<TrustedCertificates> parse_trusted_certificates(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded())
    return fail("内容不是有效的 JSON");
  if (!json.is_object())
    return fail("内容不是一个 JSON 对象");
  TrustedCertificates table;
  for (const auto& [host, fingerprint] : json.items()) {
    // Only the one form the program writes counts: a host written
    // otherwise (capitals, a port, brackets) was not written by it.
    if (certificate_host(host) != host)
      return fail(in_quotes(host) + " 不是服务器的主机名");
    if (!fingerprint.is_string() || !is_sha256(fingerprint.get_ref<const std::string&>()))
      return fail(in_quotes(host) + " 的证书指纹不是 SHA-256（64 位小写十六进制数）");
    table.emplace(host, fingerprint.get<std::string>());
  }
  return table;
}

std::string format_trusted_certificates(const TrustedCertificates& table) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [host, fingerprint] : table) json[host] = fingerprint;
  return json.dump(2) + "\n";
}

LoadedTrust load_trusted_certificates(const std::filesystem::path& folder) {
  const auto path = folder / kTrustFileName;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // An error in asking the size is left to the read below, which reports its own.
  if (!error && size > kTrustFileLimit)
    return {{}, "文件过大（" + std::to_string(size) + " 字节）"};
  auto bytes = base::read_small_file(path);
  if (!bytes)
    return {{}, "无法读取：" + bytes.error()};
  if (!*bytes)
    return {};
  // It may have grown since its size was asked.
  if ((*bytes)->size() > kTrustFileLimit)
    return {{}, "文件过大（" + std::to_string((*bytes)->size()) + " 字节）"};
  auto table = parse_trusted_certificates(**bytes);
  if (!table)
    return {{}, table.error()};
  return {std::move(*table), std::nullopt};
}

CertificateTrust::CertificateTrust(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The caller holds mutex_.
void CertificateTrust::load() {
  if (loaded_)
    return;
  // Set before reading, so a file that failed is not read again on each verdict.
  loaded_ = true;
  if (folder_.empty())
    return;
  LoadedTrust loaded = load_trusted_certificates(folder_);
  table_ = std::move(loaded.table);
  ignored_ = std::move(loaded.ignored);
  if (ignored_) {
    std::fprintf(stderr,
                 "Pelt: 已忽略证书信任文件 %s（%s），其中的证书一概不受信任；"
                 "文件保持原样，下次选择“仍然访问此服务器”时重写\n",
                 (folder_ / kTrustFileName).c_str(), ignored_->c_str());
  }
}

CertificateVerdict CertificateTrust::verdict(std::string_view host, std::string_view sha256) {
  std::lock_guard lock{mutex_};
  load();
  auto found = table_.find(host);
  if (found == table_.end())
    return CertificateVerdict::unknown;
  return found->second == sha256 ? CertificateVerdict::trusted : CertificateVerdict::changed;
}

// Replaces any earlier fingerprint of the host. The number and the bytes are made under one lock,
// so a higher number holds the newer table.
std::optional<TrustWrite> CertificateTrust::trust(std::string_view host, std::string_view sha256) {
  std::lock_guard lock{mutex_};
  load();
  if (certificate_host(host) != host || !is_sha256(sha256))
    return std::nullopt;
  table_.insert_or_assign(std::string{host}, std::string{sha256});
  return TrustWrite{++generation_, format_trusted_certificates(table_)};
}

TrustWrite CertificateTrust::forget() {
  std::lock_guard lock{mutex_};
  loaded_ = true;  // what the file held is gone with it
  table_.clear();
  return TrustWrite{++generation_, std::nullopt};
}

// Changes may arrive out of order: if 2 is written first, 1 is skipped, and nothing is lost since
// each change carries the full state.
Status CertificateTrust::write(const TrustWrite& change) {
  if (folder_.empty())
    return {};
  std::lock_guard lock{writing_};
  if (change.generation <= written_)
    return {};  // a newer state is on disk already
  if (change.bytes) {
    if (auto replaced = base::replace_file(folder_, kTrustFileName, *change.bytes); !replaced)
      return replaced;
  } else {
    // Whatever stands in the file's place and is not a file (a folder
    // someone made) is not the program's to remove: it trusts nothing.
    const auto path = folder_ / kTrustFileName;
    std::error_code error;
    // symlink_status looks at a link itself, so a link to a folder is removed as a link. Removing
    // a file that does not exist is no error.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
      std::filesystem::remove(path, error);
      if (error)
        return fail(error.message());
    }
  }
  // Reached only on success, so a failed change can be passed in again.
  written_ = change.generation;
  std::lock_guard state{mutex_};
  ignored_.reset();
  return {};
}

std::optional<std::string> CertificateTrust::ignored() {
  std::lock_guard lock{mutex_};
  load();
  return ignored_;
}

}  // namespace pelt::site
