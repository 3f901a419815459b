// What the updater's run tests share: an update server (a fault server) whose version lists say that one
// pack, hall/ui/ui.vxp, is newer, and whose answer for that pack the test gives. Test code only.
#pragma once

#include <functional>
#include <string>

#include "libs/httpkernel/testing/fault_server.h"

namespace update_testing {

struct OneNewerPackServer {
  using PackAnswer =
      std::function<void(const httpkernel::testing::Request&, httpkernel::testing::FaultConnection&)>;

  explicit OneNewerPackServer(PackAnswer pack)
      : server([pack](const httpkernel::testing::Request& request,
                      httpkernel::testing::FaultConnection& connection) {
          auto send = [&](const std::string& body) {
            connection.SendHead(200, static_cast<long long>(body.size()));
            connection.Send(body);
          };
          if (request.path == "/ver.lua") return send("[vers]\r\nhall_ui=2.0.0\r\n");
          if (request.path == "/verser.ini") return send("[vers]\r\n");
          if (request.path == "/hall/ui/ui.vxp") return pack(request, connection);
          connection.SendHead(404, 0);
        }) {}
  httpkernel::testing::FaultServer server;
};

}  // namespace update_testing
