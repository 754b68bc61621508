// Moving files between this machine and the device, and from place to place on it: `fs
// upload`, `fs download` and `fs cp`. A target that is a folder takes each file under its own
// name, as cp and scp do.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/fs_send.h"
#include "cmd/kelvo/fs_tree.h"
#include "cmd/kelvo/root.h"
#include "internal/api/download_target.h"
#include "internal/api/files_ftp_images.h"
#include "internal/api/files_ftp_target.h"
#include "internal/output/stream.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"
#include "internal/platform/temp_file.h"

namespace kelvo::app {

void RequireFTPSafe(std::string_view path, std::string_view failure) {
  if (auto unsafe = api::UnsafeFTPPath(path)) Out().Error(failure, {*unsafe});
}

namespace {

std::string Bytes(std::uint64_t size) { return fmt::format("{} bytes", size); }

bool IsStream(std::string_view path) { return path == api::kStandardStream; }

// A copy that arrived but read back wrong is a failed verification, not a failed upload.
std::string_view UploadFailureHeading(std::string_view error, std::string_view heading) {
  return error.starts_with("verify failed") ? "Verification failed" : heading;
}

// The base name of a device path: the part after its last slash.
std::string RemoteBaseName(const std::string& remote) {
  const std::size_t slash = remote.rfind('/');
  return slash == std::string::npos ? remote : remote.substr(slash + 1);
}

// Where a file named `name` goes when sent to `target`: inside it when it is a folder on
// the device. The name comes from outside, so the path is checked again.
std::string PlaceInFolder(std::string_view target, std::string_view name,
                          std::string_view failure) {
  Result<std::string> placed = api::FTPPlaceInFolder(Device(), target, name);
  if (!placed) Out().Error(failure, {placed.error()});
  RequireFTPSafe(*placed, failure);
  return *placed;
}

// A file to upload, not a folder, and there.
void RequireUploadFile(const std::string& local) {
  Result<platform::FileInfo> info = platform::FileStatus(local);
  if (!info) Out().Error("Local file not found", {info.error()});
  if (info->kind == platform::FileKind::kNotFound) {
    const std::string reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    Out().Error("Local file not found", {fmt::format("stat {}: {}", local, reason)});
  }
  if (info->kind == platform::FileKind::kDirectory) {
    Out().Error("Local path is a folder", {"Use -r to upload a folder with everything in it"});
  }
}

// Where a download goes, and what a link there means.
struct DownloadPlace {
  std::string path;
  // A link the user named as the target is followed (as cp follows it); one found under the
  // name a folder would get is refused, since it may point out of that folder.
  platform::LinkRule links = platform::LinkRule::kFollow;
};

// Where a download goes: the given path; the remote file's base name inside it when it names
// a folder; that base name in the current folder when none was given (as cp and scp do).
DownloadPlace DownloadPath(const std::string& remote, const std::vector<std::string>& args) {
  const std::string name = RemoteBaseName(remote);
  std::string folder;
  if (args.size() < 2) {
    if (name.empty() || name == "." || name == "..") {
      Out().Error("Download failed", {fmt::format("{} names no file; give a local path", remote)});
    }
  } else {
    const std::string& local = args[1];
    if (IsStream(local)) return {local};
    Result<platform::FileInfo> info = platform::FileStatus(local);
    if (!info || info->kind != platform::FileKind::kDirectory) return {local};
    if (name.empty() || name == "." || name == "..") {
      Out().Error("Download failed",
                  {fmt::format("{} names no file; give a local file name", remote)});
    }
    folder = local;
  }
  DownloadPlace place{folder.empty() ? name : platform::JoinPath({folder, name}),
                      platform::LinkRule::kRefuse};
  // Refused before anything is asked of the device; the writer refuses it again, should a
  // link appear meanwhile.
  Result<bool> link = platform::IsSymbolicLink(place.path);
  if (link && *link) {
    Out().Error("Download failed",
                {fmt::format("{} is a symbolic link; kelvo does not write through it", place.path),
                 "remove it, or name it as the local path to write to the file it points to"});
  }
  return place;
}

// A file inside an image may be named as fs ls of the image shows it ("HELLO"); the device
// knows it only as "hello.prg".
std::string ImageMemberPath(const std::string& path, std::string_view failure) {
  Result<std::string> member = api::ResolveImageMember(Device(), path);
  if (!member) Out().Error(failure, {member.error()});
  return *member;
}

// The names several files take in one folder, refused up front when two share one: the
// second would silently replace the first.
void RequireDistinctNames(const std::vector<std::string>& names, std::string_view failure) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      Out().Error(failure,
                  {fmt::format("two of the files are named {}; nothing was copied", name)});
    }
  }
}

// Reported when one of several files fails: which of them arrived before it.
std::vector<std::string> FailureDetails(const std::string& error,
                                        const std::vector<std::string>& done, std::size_t total) {
  std::vector<std::string> details = {error};
  details.push_back(done.empty() ? std::string("no file was copied")
                                 : fmt::format("{} of {} files were copied before it: {}",
                                               done.size(), total, fmt::join(done, ", ")));
  return details;
}

// What several files came to: a count and the bytes in text, each file too in JSON.
void ReportMany(std::string_view message, std::string_view folder_key, const std::string& folder,
                const output::List& files, std::uint64_t bytes) {
  output::Map data{{std::string(folder_key), folder},
                   {"files", static_cast<double>(files.size())},
                   {"bytes", static_cast<double>(bytes)}};
  if (Out().IsJSON()) data.emplace("copied", output::Value(files));
  Out().Success(message, data);
}

// `fs upload A B C FOLDER`: every local file is checked and the folder looked at before the
// first byte is sent.
void UploadMany(const cli::Context& ctx) {
  const std::vector<std::string> sources(ctx.Args().begin(), ctx.Args().end() - 1);
  const std::string& folder = ctx.Args().back();
  std::vector<std::string> names;
  for (const std::string& local : sources) {
    if (IsStream(local)) {
      Out().Error("Upload failed", {"standard input goes alone, with the device file's name"});
    }
    RequireUploadFile(local);
    names.push_back(platform::BaseName(local));
  }
  RequireDistinctNames(names, "Upload failed");
  RequireFTPSafe(folder, "Upload failed");
  Result<std::vector<std::string>> remotes = api::FTPPlaceAllInFolder(Device(), folder, names);
  if (!remotes) Out().Error("Upload failed", {remotes.error()});
  for (const std::string& remote : *remotes) RequireFTPSafe(remote, "Upload failed");

  output::List files;
  std::vector<std::string> done;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    Out().Info(fmt::format("Uploading {} to {}...", sources[i], (*remotes)[i]));
    Result<std::uint64_t> sent =
        Device().FTPUpload(sources[i], (*remotes)[i], ctx.GetBool("verify"));
    if (!sent) {
      Out().Error(UploadFailureHeading(sent.error(), "Upload failed"),
                  FailureDetails(sent.error(), done, sources.size()));
    }
    done.push_back(names[i]);
    bytes += *sent;
    files.emplace_back(output::Map{
        {"local", sources[i]}, {"remote", (*remotes)[i]}, {"size", static_cast<double>(*sent)}});
  }
  ReportMany(fmt::format("Uploaded {} files", sources.size()), "remote", folder, files, bytes);
}

// `fs download R1 R2 LOCALFOLDER`: into a folder that exists, each file under its own name.
void DownloadMany(const cli::Context& ctx) {
  const std::string& folder = ctx.Args().back();
  Result<platform::FileInfo> info = platform::FileStatus(folder);
  if (!info || info->kind != platform::FileKind::kDirectory) {
    Out().Error("Download failed",
                {fmt::format("{} is not a folder here; several files go into a folder that exists",
                             folder)});
  }
  std::vector<std::string> remotes;
  std::vector<std::string> names;
  for (auto arg = ctx.Args().begin(); arg != ctx.Args().end() - 1; ++arg) {
    RequireFTPSafe(*arg, "Download failed");
    remotes.push_back(ImageMemberPath(*arg, "Download failed"));
    names.push_back(RemoteBaseName(remotes.back()));
  }
  RequireDistinctNames(names, "Download failed");
  std::vector<DownloadPlace> places;
  for (const std::string& remote : remotes)
    places.push_back(DownloadPath(remote, {remote, folder}));

  output::List files;
  std::vector<std::string> done;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < remotes.size(); ++i) {
    const DownloadPlace& place = places[i];
    Out().Info(fmt::format("Downloading {} to {}...", remotes[i], place.path));
    if (Status got =
            api::ReaderFor(Device(), remotes[i]).FTPDownload(remotes[i], place.path, place.links);
        !got) {
      Out().Error("Download failed", FailureDetails(got.error(), done, remotes.size()));
    }
    done.push_back(names[i]);
    Result<platform::FileInfo> arrived = platform::FileStatus(place.path);
    const std::uint64_t size = arrived ? arrived->size : 0;
    bytes += size;
    files.emplace_back(output::Map{
        {"remote", remotes[i]}, {"local", place.path}, {"size", static_cast<double>(size)}});
  }
  ReportMany(fmt::format("Downloaded {} files", remotes.size()), "local", folder, files, bytes);
}

}  // namespace

void RunUpload(const cli::Context& ctx) {
  if (ctx.GetBool("recursive")) {
    if (ctx.Args().size() != 2) {
      Out().Error("Upload failed", {"-r takes one local folder and the device folder it goes to"});
    }
    RunUploadTree(ctx);
    return;
  }
  if (ctx.Args().size() > 2) {
    UploadMany(ctx);
    return;
  }
  const std::string& local = ctx.Args()[0];
  const bool verify = ctx.GetBool("verify");
  if (verify && IsStream(local)) {
    Out().Error("Upload failed",
                {"--verify reads the local file again; standard input cannot be read twice"});
  }
  // The local file is looked at before the device is contacted.
  if (!IsStream(local)) RequireUploadFile(local);
  RequireFTPSafe(ctx.Args()[1], "Upload failed");
  const std::string remote = PlaceInFolder(
      ctx.Args()[1], IsStream(local) ? "" : platform::BaseName(local), "Upload failed");

  Out().Info(fmt::format("Uploading {} to {}...", local, remote));
  Result<std::uint64_t> sent = Device().FTPUpload(local, remote, verify);
  if (!sent) Out().Error(UploadFailureHeading(sent.error(), "Upload failed"), {sent.error()});
  // What was sent, which is what the device now holds.
  Out().Success(
      fmt::format("Uploaded {}", IsStream(local) ? "standard input" : platform::BaseName(local)),
      output::Map{{"local", local}, {"remote", remote}, {"size", Bytes(*sent)}});
}

void RunDownload(const cli::Context& ctx) {
  if (ctx.GetBool("recursive")) {
    if (ctx.Args().size() > 2) {
      Out().Error("Download failed",
                  {"-r takes one device folder and the local folder it goes to"});
    }
    RunDownloadTree(ctx);
    return;
  }
  if (ctx.Args().size() > 2) {
    DownloadMany(ctx);
    return;
  }
  RequireFTPSafe(ctx.Args()[0], "Download failed");
  const std::string remote = ImageMemberPath(ctx.Args()[0], "Download failed");
  const DownloadPlace place = DownloadPath(remote, ctx.Args());
  const std::string& local = place.path;
  // Standard output carries the file; nothing else may go there.
  const bool quiet = IsStream(local);

  if (!quiet) Out().Info(fmt::format("Downloading {} to {}...", remote, local));
  if (Status downloaded = api::ReaderFor(Device(), remote).FTPDownload(remote, local, place.links);
      !downloaded) {
    // A reader that stopped early (`| head -c 10`) took what it wanted.
    if (quiet && downloaded.error() == api::kReaderGone) return;
    Out().Error("Download failed", {downloaded.error()});
  }
  if (quiet) return;
  output::Map data{{"remote", remote}, {"local", local}};
  // The file arrived; if it cannot be examined now (it went away again, say), its size is
  // unknown and left out rather than reported wrongly.
  Result<platform::FileInfo> info = platform::FileStatus(local);
  if (info && info->kind != platform::FileKind::kNotFound) data.emplace("size", Bytes(info->size));
  Out().Success(fmt::format("Downloaded {}", RemoteBaseName(remote)), data);
}

void RunCp(const cli::Context& ctx) {
  // Both paths are checked first: a destination refused after the download would have cost
  // a whole transfer for nothing.
  RequireFTPSafe(ctx.Args()[0], "Failed to download source");
  RequireFTPSafe(ctx.Args()[1], "Failed to upload to destination");
  const std::string from = ImageMemberPath(ctx.Args()[0], "Failed to download source");

  // FTP has no copy command, so the file makes a round trip through this machine. The
  // temporary file (owner-only, unpredictable name) is removed when `temp` goes, which is
  // on every way out, failures included: Error unwinds the stack.
  Result<platform::TempFile> temp = platform::TempFile::Create("", "kelvo-cp-");
  if (!temp) Out().Error("Failed to create temp file", {temp.error()});
  if (Status closed = temp->Close(); !closed) {
    Out().Error("Failed to create temp file", {closed.error()});
  }
  const std::string to =
      PlaceInFolder(ctx.Args()[1], RemoteBaseName(from), "Failed to upload to destination");

  Out().Info("Copying file...");
  if (Status downloaded = api::ReaderFor(Device(), from).FTPDownload(from, temp->path());
      !downloaded) {
    Out().Error("Failed to download source", {downloaded.error()});
  }
  if (Result<std::uint64_t> uploaded = Device().FTPUpload(temp->path(), to, ctx.GetBool("verify"));
      !uploaded) {
    Out().Error(UploadFailureHeading(uploaded.error(), "Failed to upload to destination"),
                {uploaded.error()});
  }
  Out().Success("File copied", output::Map{{"from", from}, {"to", to}});
}

}  // namespace kelvo::app
