/*
 * Client's drive commands, each a one-line mapping onto a row of the endpoints table. The PUT rows
 * go through Call, with the drive as the addressed part of the route and the remaining arguments
 * as query values in the row's order. The two upload forms go through Upload, which streams a
 * local file as the POST body.
 */
#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::DrivesMount(std::string_view drive, std::string_view image,
                                     std::string_view image_type, std::string_view mode) const {
  // The values follow kDrivesMount's parameter order of image, type and mode. type and mode are
  // left out of the query when empty, but image is always sent.
  return Call(ep::kDrivesMount, drive, {image, image_type, mode});
}

Result<Response> Client::DrivesMountUpload(std::string_view drive, std::string_view local_path,
                                           std::string_view image_type,
                                           std::string_view mode) const {
  // The drive fills the route's "%s" slot, the file at local_path becomes the body, and only type
  // and mode go into the query.
  return Upload(ep::kDrivesMountUpload, local_path, drive, {image_type, mode});
}

Result<Response> Client::DrivesRemove(std::string_view drive) const {
  return Call(ep::kDrivesRemove, drive);
}

Result<Response> Client::DrivesReset(std::string_view drive) const {
  return Call(ep::kDrivesReset, drive);
}

Result<Response> Client::DrivesOn(std::string_view drive) const {
  return Call(ep::kDrivesOn, drive);
}

Result<Response> Client::DrivesOff(std::string_view drive) const {
  return Call(ep::kDrivesOff, drive);
}

Result<Response> Client::DrivesLoadROM(std::string_view drive, std::string_view rom) const {
  return Call(ep::kDrivesLoadROM, drive, {rom});
}

Result<Response> Client::DrivesLoadROMUpload(std::string_view drive,
                                             std::string_view local_path) const {
  return Upload(ep::kDrivesLoadROMUpload, local_path, drive);
}

Result<Response> Client::DrivesSetMode(std::string_view drive, std::string_view mode) const {
  return Call(ep::kDrivesSetMode, drive, {mode});
}

}  // namespace kelvo::api
