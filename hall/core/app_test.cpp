/*
 * Exercises the event records and queue, the endpoint lookup, the login flag and the player
 * record. Tests that need a CVXApp build their own rather than use GetApp, so no queue or flag
 * carries over between them. Two tests use real threads and rely on the queue's lock and on the
 * atomic flag.
 */
#include "hall/core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(AppEventTest, MessageEventIsZeroFilledAndTextAlwaysTerminated) {
  const AppEvent short_event = MakeMessageEvent(MSG_CONNECTION_STATE, 0, 1, 3, "abc");
  EXPECT_EQ(short_event.kind, kMessageEvent);
  EXPECT_EQ(short_event.param2, MSG_CONNECTION_STATE);
  EXPECT_EQ(short_event.param3, 1);
  EXPECT_EQ(short_event.param4, 3);
  EXPECT_STREQ(short_event.text, "abc");
  for (std::size_t i = 3; i < kAppEventTextSize; ++i) ASSERT_EQ(short_event.text[i], 0);

  const std::string long_text(2000, 'x');
  const AppEvent long_event = MakeMessageEvent(7, 0, 0, 0, long_text);
  EXPECT_EQ(std::string(long_event.text).size(), kAppEventTextSize - 1);
}

TEST(AppEventQueueTest, KeepsOrderAcrossProducerThreads) {
  CVXApp app;
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&app, t] {
      // param2 names the producer and param1 counts its records. The 2000 posts with nothing taken
      // make the ring grow from 64 slots to 2048, so order is checked across the copies too.
      for (int i = 0; i < kPerThread; ++i) app.PostEvent(MakeMessageEvent(100 + t, i));
    });
  }
  for (auto& producer : producers) producer.join();

  std::vector<int> next(kThreads, 0);
  AppEvent event;
  int taken = 0;
  while (app.TakeEvent(event)) {
    const int producer = event.param2 - 100;
    // Records of different threads may interleave in any way; only the order within one is fixed.
    ASSERT_EQ(event.param1, next[producer]++) << "records of one producer stay in order";
    ++taken;
  }
  EXPECT_EQ(taken, kThreads * kPerThread);
  EXPECT_FALSE(app.HasEvents());
}

TEST(AppEndpointTest, OnlyKindsOneThreeAndSevenHaveAnEndpoint) {
  CVXApp app;
  for (int kind : {1, 3, 7}) EXPECT_NE(app.Endpoint(kind), nullptr) << kind;
  for (int kind : {0, 2, 4, 8, -1}) EXPECT_EQ(app.Endpoint(kind), nullptr) << kind;
  EXPECT_NE(app.Endpoint(1), app.Endpoint(7));
}

TEST(AppLoginFlagTest, ASocketThreadsWriteReachesTheUserInterfaceThread) {
  CVXApp app;
  app.loggedIn = 1;
  std::thread socketThread([&app] {
    app.loggedIn = 0;  // a refused login, as the login connection reports it
    app.loggedIn.notify_all();
  });
  // wait returns at once if the value is already 0, so it does not matter which thread comes
  // first.
  app.loggedIn.wait(1);  // returns once the socket thread's write is visible here
  EXPECT_EQ(app.loggedIn, 0);
  socketThread.join();
}

TEST(PlayerTest, FieldsKeepTheirOffsetsAndShortRepliesLeaveZeros) {
  std::vector<std::uint8_t> reply(40, 0);
  // Lowest byte first, giving 0x12345678.
  reply[CVXPlayer::kUserId] = 0x78;
  reply[CVXPlayer::kUserId + 1] = 0x56;
  reply[CVXPlayer::kUserId + 2] = 0x34;
  reply[CVXPlayer::kUserId + 3] = 0x12;
  reply[CVXPlayer::kAccountName] = 'a';
  CVXPlayer player;
  // Lies beyond the 40 bytes of the reply, so Assign has to clear it rather than merely copy over
  // the start.
  player.SetI32(CVXPlayer::kMoney + 200, 5);  // old content beyond the reply must not survive
  player.Assign(reply);
  EXPECT_EQ(player.UserId(), 0x12345678);
  EXPECT_EQ(player.GetText(CVXPlayer::kAccountName, 13), u"a");
  EXPECT_EQ(player.GetI32(CVXPlayer::kMoney + 200), 0);

  player.SetText(CVXPlayer::kNickName, 13, u"0123456789abcdef");
  EXPECT_EQ(player.NickName(), u"0123456789ab") << "at most 12 characters and a terminator";
  EXPECT_EQ(player.GetU16(CVXPlayer::kDistrict), 0) << "the next slot is untouched";
  player.SetI32(CVXPlayer::kUpperLimit, -2);
  EXPECT_EQ(player.GetI32(CVXPlayer::kUpperLimit), -2);
  EXPECT_EQ(player.GetU8(CVXPlayer::kSize), 0) << "reads past the record give zero";
}
