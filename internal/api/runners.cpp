/*
 * Thin Client methods, each mapping one endpoint constant to a request. SidPlay sends a device
 * path and a song number through Call. The upload methods send a local file through Upload, and
 * SidPlayUpload adds the song number.
 */
#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::SidPlay(std::string_view path, std::int64_t song) const {
  return Call(ep::kSIDPlay, {}, {path, song});
}

Result<Response> Client::SidPlayUpload(std::string_view local_path, std::int64_t song) const {
  return Upload(ep::kSIDPlayUpload, local_path, {}, {song});
}

Result<Response> Client::ModPlayUpload(std::string_view local_path) const {
  return Upload(ep::kModPlayUpload, local_path);
}

Result<Response> Client::LoadPRGUpload(std::string_view local_path) const {
  return Upload(ep::kLoadPRGUpload, local_path);
}

Result<Response> Client::RunPRGUpload(std::string_view local_path) const {
  return Upload(ep::kRunPRGUpload, local_path);
}

Result<Response> Client::RunCRTUpload(std::string_view local_path) const {
  return Upload(ep::kRunCRTUpload, local_path);
}

}  // namespace kelvo::api
