#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::MachineWriteMem(std::string_view address, std::string_view data) const {
  return Call(ep::kMachineWriteMem, {}, {address, data});
}

Result<Response> Client::MachineWriteMemFile(std::string_view address, std::string_view local_path,
                                             std::uint64_t* sent) const {
  return Upload(ep::kMachineWriteMemFile, local_path, {}, {address}, sent);
}

Result<Response> Client::MachineReadMem(std::string_view address, std::int64_t length) const {
  return Call(ep::kMachineReadMem, {}, {address, length});
}

}  // namespace kelvo::api
