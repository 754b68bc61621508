/*
 * Thin wrappers that forward a device path, plus any track count and disk name, to the shared Call
 * with the matching endpoint, returning Call's result unchanged.
 */
#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::FilesInfo(std::string_view path) const {
  return Call(ep::kFilesInfo, path);
}

// Only the D64 and DNP forms take a track count, and it is passed ahead of the disk name.
Result<Response> Client::FilesCreateD64(std::string_view path, std::int64_t tracks,
                                        std::string_view disk_name) const {
  return Call(ep::kFilesCreateD64, path, {tracks, disk_name});
}

Result<Response> Client::FilesCreateD71(std::string_view path, std::string_view disk_name) const {
  return Call(ep::kFilesCreateD71, path, {disk_name});
}

Result<Response> Client::FilesCreateD81(std::string_view path, std::string_view disk_name) const {
  return Call(ep::kFilesCreateD81, path, {disk_name});
}

Result<Response> Client::FilesCreateDNP(std::string_view path, std::int64_t tracks,
                                        std::string_view disk_name) const {
  return Call(ep::kFilesCreateDNP, path, {tracks, disk_name});
}

}  // namespace kelvo::api
