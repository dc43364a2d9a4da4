#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/startup_fakes.hpp"
#include "shell/updater/bundle.hpp"

extern char** environ;

// Tools, keys, bundles and a local HTTPS server that the updater tests share. Everything is made
// in the test run: throw-away minisign keys, a self-signed certificate for 127.0.0.1, and an
// `openssl s_server -HTTP` that answers each path with a file holding the whole HTTP response.
namespace vintrel_test::update_rig {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline pid_t spawn(const std::vector<std::string>& argv, const fs::path& cwd,
                   const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Runs a tool to its end; its exit status.
inline int run(const std::vector<std::string>& argv, const fs::path& cwd = {}) {
  const pid_t pid = spawn(argv, cwd, "/dev/null");
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void must_run(const std::vector<std::string>& argv, const fs::path& cwd = {}) {
  if (run(argv, cwd) != 0) throw std::runtime_error("failed: " + argv[0] + " " + argv[1]);
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

inline std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("invalid base64");
  }
  out.resize(length);
  return out;
}

// A throw-away minisign key pair without a password.
struct Keys {
  explicit Keys(const fs::path& folder) : pub(folder / "key.pub"), secret(folder / "key.sec") {
    fs::create_directories(folder);
    must_run({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", secret.string()});
  }
  // As the build configuration holds it: base64 of the public key's text.
  std::string setting() const { return base64(read_file(pub)); }

  fs::path pub, secret;
};

struct SignOptions {
  bool legacy = false;
  std::string trusted_comment = "timestamp:0\tfile:bundle.tar.gz";
};

// Signs the file with minisign; the signature file's text.
inline std::string sign(const fs::path& file, const Keys& keys, const SignOptions& options = {}) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",
                                   "-s",       keys.secret.string(),
                                   "-m",       file.string(),
                                   "-x",       signature.string(),
                                   "-t",       options.trusted_comment};
  if (options.legacy) argv.push_back("-l");
  must_run(argv);
  return read_file(signature);
}

// minisign's own verdict on the file and signature text.
inline bool minisign_accepts(const fs::path& file, const std::string& signature, const Keys& keys) {
  const fs::path signature_file = file.string() + ".check.minisig";
  write_file(signature_file, signature);
  return run({"minisign", "-V", "-q", "-p", keys.pub.string(), "-m", file.string(), "-x",
              signature_file.string()}) == 0;
}

// One entry of a tar archive made by the tests.
struct TarEntry {
  enum Kind { kFile, kFolder, kSymlink, kHardlink, kFifo };
  std::string path;
  Kind kind = kFile;
  std::string content;  // the file's bytes, or the link's target
  int mode = 0644;
};

inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string bytes;
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  archive_write_set_bytes_in_last_block(out, 1);  // no zero padding after the gzip stream
  archive_write_open(
      out, &bytes, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case TarEntry::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TarEntry::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case TarEntry::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(out, entry);
    if (e.kind == TarEntry::kFile) archive_write_data(out, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
  return bytes;
}

// The program's own folder as `cmake --install` lays it out (<prefix>/lib/vintrel), with the
// executable printing `version`.
inline std::vector<TarEntry> installation_entries(const std::string& version) {
  return {
      {"./", TarEntry::kFolder, "", 0755},
      {"./vintrel", TarEntry::kFile, "#!/bin/sh\necho " + version + "\n", 0755},
      {"./.vintrel-installation", TarEntry::kFile, "Vintrel " + version + "\n", 0644},
  };
}

inline void lay_out(const fs::path& folder, const std::vector<TarEntry>& entries) {
  fs::create_directories(folder);
  for (const auto& e : entries) {
    const fs::path path = folder / e.path;
    if (e.kind == TarEntry::kFolder) {
      fs::create_directories(path);
    } else {
      write_file(path, e.content);
    }
    fs::permissions(path, static_cast<fs::perms>(e.mode));
  }
}

// Every entry below the folder, without following links: its kind, mode and bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return out;
  out["."] = "mode " + std::to_string(info.st_mode);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    lstat(entry.path().c_str(), &info);
    std::string description = "mode " + std::to_string(info.st_mode);
    if (S_ISREG(info.st_mode)) description += " " + read_file(entry.path());
    if (S_ISLNK(info.st_mode)) description += " -> " + fs::read_symlink(entry.path()).string();
    out[entry.path().lexically_relative(folder).string()] = description;
  }
  return out;
}

inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A staging folder as an update leaves it when it is killed part-way: made, marked and half
// filled by another process that then ends without any clean-up of its own.
inline fs::path abandon_staging(const fs::path& installation) {
  int path_pipe[2];
  if (::pipe(path_pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    auto staging = vintrel_lib::shell::updater::StagingFolder::create(installation);
    if (!staging) ::_exit(2);
    const std::string path = staging.value()->path().string();
    if (::write(path_pipe[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) {
      ::_exit(3);
    }
    fs::create_directory(staging.value()->tree());
    (void)vintrel_lib::shell::updater::unpack_bundle(make_tar_gz(installation_entries("0.2.0")),
                                                     staging.value()->tree(), {});
    ::_exit(0);  // as a kill would: the staging folder's own removal never runs
  }
  ::close(path_pipe[1]);
  std::string path;
  char buffer[512];
  for (ssize_t n; (n = ::read(path_pipe[0], buffer, sizeof buffer)) > 0;) path.append(buffer, n);
  ::close(path_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return path;
}

// `openssl s_server -HTTP` on 127.0.0.1 with a certificate made for it, serving files that each
// hold a whole HTTP response. It serves one connection at a time, which the updater's sequential
// requests never notice.
class HttpsServer {
 public:
  explicit HttpsServer(const fs::path& folder) : folder_(folder), www_(folder / "www") {
    fs::create_directories(www_);
    must_run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (folder / "key.pem").string(),
              "-out", ca_file().string()});
    const fs::path log = folder / "server.log";
    pid_ = spawn({"openssl", "s_server", "-HTTP", "-accept", "127.0.0.1:0", "-cert",
                  ca_file().string(), "-key", (folder / "key.pem").string()},
                 www_, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_.empty()) {
      const std::string text = read_file(log);
      const auto at = text.find("ACCEPT 127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = text.substr(at + 17, text.find('\n', at) - at - 17);
      } else if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the test server did not start: " + text);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  ~HttpsServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // The certificate, which is its own authority.
  fs::path ca_file() const { return folder_ / "cert.pem"; }
  std::string origin() const { return "https://127.0.0.1:" + port_; }
  std::string url(const std::string& name) const { return origin() + "/" + name; }

  // Serves the body under the name with a status line and headers; Content-Length is added
  // unless `with_length` is false, and then the end of the connection ends the body.
  void serve(const std::string& name, const std::string& body, const std::string& status = "200 OK",
             const std::string& headers = "", bool with_length = true) {
    std::string response =
        "HTTP/1." + std::string(with_length ? "1 " : "0 ") + status + "\r\n" + headers;
    if (with_length) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n" + body;
    write_file(www_ / name, response);
  }

  // Serves exactly these bytes as the response.
  void serve_raw(const std::string& name, const std::string& response) {
    write_file(www_ / name, response);
  }

 private:
  fs::path folder_, www_;
  pid_t pid_ = -1;
  std::string port_;
};

}  // namespace vintrel_test::update_rig
