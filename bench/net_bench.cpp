// Small packets from a loopback peer into the hall's event queue, against Asio reading the same stream the
// way its chat example does (header, then body, per message); and the cost per field of VXPacket from Lua.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <thread>
#include <vector>

#include <asio.hpp>

#include "hall/core/app.h"
#include "hall/login/login_exchange.h"
#include "hall/net/connections.h"
#include "hall/net/packet_lua.h"
#include "hall/net/packet_registry.h"
#include "libs/commlib/frame_decoder.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "ratio_main.h"

namespace {

constexpr int kPackets = 20000;
constexpr std::size_t kBodySize = 16;

// kPackets packets of kBodySize bytes each, as a peer sends them back to back.
const std::vector<std::uint8_t>& Stream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::vector<std::uint8_t> bytes;
    const std::vector<std::uint8_t> body(kBodySize, 0x5A);
    for (int i = 0; i < kPackets; ++i) {
      const std::vector<std::uint8_t> packet = commlib::testing::EncodePacket(900 + i % 7, body);
      bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
  }();
  return stream;
}

// The whole client path: socket thread framing, a CVXPacket per packet, its handle registered and its event
// queued; the UI side takes every event and deletes its packet.
void BM_PacketsIntoEventQueue(benchmark::State& state) {
  commlib::testing::LoopbackPeer peer;
  CJMClientNet connection;
  if (connection.Connect("127.0.0.1", peer.Port()) == 0) return state.SkipWithError("no loopback connection");
  auto server = peer.Accept();
  CVXApp* app = GetApp();
  login::GetLoginExchange();  // the connections queue their packets through it
  AppEvent event;
  while (app->TakeEvent(event)) {
  }
  const std::size_t live = PacketRegistry::Instance().LiveCount();
  for (auto _ : state) {
    std::thread writer([&] { server->Write(Stream()); });
    int taken = 0;
    auto drain = [&] {
      while (app->TakeEvent(event)) {
        if (event.kind != kPacketEvent) continue;
        PacketRegistry::Instance().Delete(event.param1);
        ++taken;
      }
    };
    if (state.range(0) == 0) {
      // The UI thread looks at the queue once a tick and then drains it whole; here the tick ends as soon as
      // every packet is in, so the figure is the socket thread's rate plus the drain.
      while (PacketRegistry::Instance().LiveCount() < live + kPackets) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      drain();
    } else {
      // The worst case: a UI thread that drains without pause, contending for the queue with every packet.
      while (taken < kPackets) drain();
    }
    if (taken != kPackets) return state.SkipWithError("packets went missing");
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
  connection.Close();
}

// The anchor: Asio's chat-example reader of the same stream, one read for each header and one for each body.
void BM_AsioChatReads(benchmark::State& state) {
  commlib::testing::LoopbackPeer peer;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), peer.Port()});
  socket.set_option(asio::ip::tcp::no_delay(true));
  auto server = peer.Accept();
  std::array<std::uint8_t, commlib::kHeaderSize> header;
  std::vector<std::uint8_t> body;
  int received = 0;
  std::function<void()> readHeader = [&] {
    asio::async_read(socket, asio::buffer(header), [&](asio::error_code error, std::size_t) {
      if (error) return;
      body.resize(static_cast<std::size_t>(platform::ReadI32(header.data() + 4)));
      asio::async_read(socket, asio::buffer(body), [&](asio::error_code bodyError, std::size_t) {
        if (bodyError) return;
        if (++received < kPackets) readHeader();
      });
    });
  };
  for (auto _ : state) {
    received = 0;
    std::thread writer([&] { server->Write(Stream()); });
    readHeader();
    io.restart();
    io.run();
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
}

// For reference only: the bytes of the same stream read in large chunks, without any framing.
void BM_AsioRawBytes(benchmark::State& state) {
  commlib::testing::LoopbackPeer peer;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), peer.Port()});
  auto server = peer.Accept();
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (auto _ : state) {
    std::thread writer([&] { server->Write(Stream()); });
    std::size_t total = 0;
    while (total < Stream().size()) total += socket.read_some(asio::buffer(chunk));
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
}

constexpr int kFields = 100;

// A Lua state with VXPacket and the loop `run(p)`: kFields INT32 writes, then kFields reads.
struct LuaLoop {
  lua_State* L = luaL_newstate();
  explicit LuaLoop(const char* loop) {
    luaopen_base(L);
    RegisterVXPacket(L);
    lua_register(L, "Empty", [](lua_State*) { return 0; });
    luaL_dostring(L, loop);
    lua_settop(L, 0);
  }
  ~LuaLoop() { lua_close(L); }
  void Run(lua_Integer packet) {
    lua_getglobal(L, "run");
    lua_pushinteger(L, packet);
    lua_pcall(L, 1, 0, 0);
  }
};

void BM_VXPacketFieldFromLua(benchmark::State& state) {
  LuaLoop lua(
      "local P = VXPacket\n"
      "function run(p)\n"
      "  P.SetWPos(p, 0); P.SetRPos(p, 0)\n"
      "  for i = 1, 100 do P.Write(p, 5, 0, i) end\n"
      "  for i = 1, 100 do P.Read(p, 5, 0) end\n"
      "end");
  const std::int32_t packet = PacketRegistry::Instance().Add(std::make_unique<CVXPacket>(1, 0));
  for (auto _ : state) lua.Run(packet);
  state.SetItemsProcessed(state.iterations() * 2 * kFields);
  PacketRegistry::Instance().Delete(packet);
}

// The anchor: the same calls with the same arguments to a host function that does nothing. A field costs its
// four argument reads, the handle look-up and the write: the aim is at most three empty calls' time.
void BM_EmptyHostCallFromLua(benchmark::State& state) {
  LuaLoop lua(
      "local P = { Write = Empty, Read = Empty, SetWPos = Empty, SetRPos = Empty }\n"
      "function run(p)\n"
      "  P.SetWPos(p, 0); P.SetRPos(p, 0)\n"
      "  for i = 1, 100 do P.Write(p, 5, 0, i) end\n"
      "  for i = 1, 100 do P.Read(p, 5, 0) end\n"
      "end");
  for (auto _ : state) lua.Run(1);
  state.SetItemsProcessed(state.iterations() * 2 * kFields);
}

BENCHMARK(BM_PacketsIntoEventQueue)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioChatReads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioRawBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VXPacketFieldFromLua);
BENCHMARK(BM_EmptyHostCallFromLua);

}  // namespace

int main(int argc, char** argv) {
  const platform::testing::TempFolder folder;  // the application object's files go here
  platform::SetAppFolder(folder.path());
  return vxbench::RunWithRatios(argc, argv,
                                {{"BM_PacketsIntoEventQueue/0/real_time", "BM_AsioChatReads/real_time", 0.5},
                                 {"BM_PacketsIntoEventQueue/1/real_time", "BM_AsioChatReads/real_time", 0.5},
                                 {"BM_VXPacketFieldFromLua", "BM_EmptyHostCallFromLua", 0.33}});
}
