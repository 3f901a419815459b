/*
 * Accepts TCP clients for four roles and answers their packets from the account database and the
 * data folder, all through asio callbacks on one io_context. PlatformServer opens a listener for
 * each role and hands an accepted socket to a Session, which its own pending operations keep
 * alive. A login checks the password digest, issues a key for the user id and sends the addresses
 * of the hall and picture servers. The client then presents that id and key on those connections,
 * and until they are accepted its other requests there are ignored. Identified hall sessions are
 * listed weakly in the server, which sends chat to all of them.
 */
#include "tools/vxserver/platform_server.h"

#include <malloc.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>

#include "hall/net/platform_commands.h"
#include "libs/commlib/frame_decoder.h"
#include "platform/text.h"
#include "tools/vxserver/wire_message.h"

namespace vxserver {
namespace {

using namespace platform_commands;

// Commands of the demo lobby (README.md).
constexpr std::int32_t kRoomListRequest = 1000;
constexpr std::int32_t kRoomList = 1001;
constexpr std::int32_t kChatSend = 1010;
constexpr std::int32_t kChatMessage = 1011;
constexpr std::int32_t kPictureRequest = 2000;
constexpr std::int32_t kPictureReply = 2001;

// Width of a room's name slot in the room list, in UTF-16 units.
constexpr std::size_t kRoomNameUnits = 16;
constexpr std::size_t kPictureNameBytes = 64;
// A file of exactly 1048576 bytes is still sent; one byte more is answered as not found.
constexpr std::size_t kMaxPictureBytes = 1024 * 1024;
// Counts attempts, refused ones included: the sixth on a connection is answered with kBusy.
constexpr int kMaxRegistrationsPerConnection = 5;
constexpr std::size_t kTrimAfterQueuedBytes = 1024 * 1024;

// Registration result codes.
enum RegisterCode : std::uint8_t {
  // These values go out as the single byte of the registration result, so renumbering them changes
  // what clients read.
  kRegisterFailed = 0,
  kRegistered = 1,
  kUnknownCity = 2,
  kNameTaken = 3,
  kNicknameTaken = 4,
  kUnknownRecommender = 5,
  kBadRequest = 6,
  kBusy = 7,
};

// Accounts and log lines hold UTF-8 while packets carry UTF-16, so text passes through these two
// helpers on its way in and out.
std::string Utf8(std::u16string_view text) {
  return platform::WideToUtf8(text);
}
std::u16string Wide(std::string_view utf8) {
  return platform::Utf8ToWide(utf8);
}

// Accepts ASCII digits only. Empty text is not a number, so a registration without a city code
// gets kUnknownCity.
bool IsDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// Upper case is refused because Login compares digests as exact text: a digest stored as "AB..."
// would not match the same digest sent as "ab...".
bool IsLowerHexDigest(std::u16string_view text) {
  if (text.size() != 32) return false;
  for (char16_t c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// Turns 16 random bytes into 32 hexadecimal digits, high half first: the byte 0xA7 gives 10 and 7,
// so "a7". The text leaves one unit free in the 33-unit key slot of the player record.
std::string NewKeyText() {
  std::array<unsigned char, 16> random;
  randombytes_buf(random.data(), random.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : random) {
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 15]);
  }
  return key;
}

// The 271-byte player record of a login result.
std::vector<std::uint8_t> PlayerRecord(std::uint8_t code, const Account* account, std::string_view key) {
  // The fields are written in sequence without padding, so each offset follows from the widths
  // before it: eight 16-bit words fill bytes 0 to 15, the code is byte 16 and the id starts at 17.
  // Inserting or widening a field moves all that follow.
  MessageWriter record;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The order is that of the Windows SYSTEMTIME, with the weekday between month and day. tm counts
  // years from 1900 and months from 0, so 124 and 0 become 2024 and 1; the weekday needs no
  // change, as both start with Sunday at 0.
  for (int word : {local.tm_year + 1900, local.tm_mon + 1, local.tm_wday, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, 0}) {
    record.U16(static_cast<std::uint16_t>(word));
  }
  record.U8(code);
  // A refused login passes null, and the record then holds just the time and the code.
  if (account != nullptr) {
    record.I32(account->id);                             // 17
    record.U8(static_cast<std::uint8_t>(account->sex));  // 21 sex
    record.U8(0);                                        // 22 type
    record.U8(1);                                        // 23 level
    record.I32(account->money);                          // 24
    record.I32(0);                                       // 28 charm
    record.WideSlot(Wide(account->name), 13);            // 32
    record.WideSlot(Wide(account->nickname), 13);        // 58
    record.WideSlot(Wide(account->county), 7);           // 84 district
    record.WideSlot(u"", 21);                            // 98 description
    record.WideSlot(Wide(key), 33);                      // 140 key text
  }
  std::vector<std::uint8_t> bytes = record.Body();
  // The key slot ends at 140 + 66 = 206, and zeros fill the rest up to the fixed size. A refusal
  // is padded from 17 bytes in the same way, so both kinds have one length.
  bytes.resize(kPlayerRecordSize, 0);
  return bytes;
}

// Reads rooms.txt anew on each call, so an edit shows in the next room list without a restart.
// Blank lines are skipped, and a missing file or one without names gives the three built-in rooms.
std::vector<std::u16string> RoomNames(const std::filesystem::path& dataFolder) {
  std::vector<std::u16string> rooms;
  std::ifstream file(dataFolder / "rooms.txt");
  for (std::string line; std::getline(file, line);) {
    // getline leaves the carriage return of a file with Windows line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rooms.push_back(Wide(line));
  }
  if (rooms.empty()) rooms = {u"新手房", u"休闲房", u"高手房"};
  return rooms;
}

// A picture name the server serves: a plain file name of its pictures folder.
bool IsPlainName(std::string_view name) {
  // Separators and the colon are refused anywhere in the name, while dots alone matter only when
  // they are the whole name: "a..b.png" passes and ".." does not.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

// These names appear in the log and also in the "name=port" lines of the ports file, so changing
// one changes what readers of that file must look for.
const char* RoleName(Role role) {
  switch (role) {
    case Role::kLogin:
      return "login";
    case Role::kRegister:
      return "register";
    case Role::kHall:
      return "hall";
    case Role::kPicture:
      return "picture";
  }
  return "?";
}

// One client connection: reads whole packets with the client library's own framing, answers by role, keeps
// one write in flight. Its life:
//
//   connected --identification accepted--> identified (hall, picture)
//       |                                      |
//       +-- idle (unidentified only), a packet half sent or a reply not taken for too long,
//           a body longer than the connection may announce, too much queued output --> closed
//
// A closed session is freed when its last pending operation returns.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Clock = std::chrono::steady_clock;

  // Members are initialised in the order of their declaration, so socket_ is ready when deadline_
  // takes its executor.
  Session(asio::ip::tcp::socket socket, Role role, PlatformServer& server)
      : socket_(std::move(socket)),
        role_(role),
        server_(server),
        connections_(server.ConnectionCounter()),
        deadline_(socket_.get_executor()) {
    asio::error_code ignored;
    const auto remote = socket_.remote_endpoint(ignored);
    // Kept as text because the remote address can no longer be asked for once the socket is
    // closed, and log lines may still need it.
    peer_ = remote.address().to_string() + ":" + std::to_string(remote.port());
    // A new connection starts with the smaller body limit; Identify raises it.
    SetMaxBody(Limits().unidentifiedBodyBytes);
    ++*connections_;
  }
  ~Session() {
    --*connections_;
    // Many small replies freed at once stay with the allocator unless it is asked to hand them back.
    if (peakQueuedBytes_ > kTrimAfterQueuedBytes) malloc_trim(0);
  }

  // Separate from the constructor because Read and the writes call shared_from_this, which needs a
  // shared_ptr that already owns the session.
  void Start() {
    Log("connected");
    // Set before Send, which already arms a deadline counted from this time.
    lastPacketAt_ = Clock::now();
    // A login client speaks first. The others are sent an identify request, whose byte 7 or 1
    // matches the kind under which Login lists the picture or hall server.
    if (role_ != Role::kLogin) {
      MessageWriter request;
      request.U8(role_ == Role::kPicture ? 7 : 1);
      Send(kIdentifyRequest, request, "identify request");
    }
    Read();
    ArmDeadline();
  }

  void Send(std::int32_t command, const MessageWriter& body, const std::string& what) {
    Log("-> " + std::to_string(command) + " (" + std::to_string(body.Body().size()) + " bytes) " + what);
    SendRaw(body.Packet(command));
  }

  // Queues a finished packet and starts writing if nothing is being written. It may close the
  // session, so a caller has to expect a closed socket afterwards.
  void SendRaw(std::vector<std::uint8_t> packet) {
    if (!socket_.is_open()) return;
    // An empty queue takes a packet of any size, so one large picture can exceed the limit.
    // Otherwise the sum counts: with a limit of 100 bytes and 60 queued, a packet of 50 makes 110
    // and closes the connection.
    if (!outgoing_.empty() && queuedBytes_ + packet.size() > Limits().queuedOutputBytes) {
      Closed(
          "closed: the client does not take its replies (" + std::to_string(queuedBytes_) + " bytes queued)",
          true);
      return;
    }
    queuedBytes_ += packet.size();
    peakQueuedBytes_ = std::max(peakQueuedBytes_, queuedBytes_);
    outgoing_.push_back(std::move(packet));
    // A size of 1 means the queue was empty and no write is running. With more, the running
    // write's handler takes the next packet; starting a second async_write here would mix the
    // bytes of two packets.
    if (outgoing_.size() == 1) WriteNext();
  }

  // User id 0 stands for a client that has not identified itself.
  bool Identified() const { return userId_ != 0; }
  std::int32_t UserId() const { return userId_; }
  const std::u16string& Nickname() const { return nickname_; }

 private:
  const ConnectionLimits& Limits() const { return server_.Config().limits; }
  void SetMaxBody(std::int32_t bytes) {
    // A configured limit above the protocol's own maximum is cut down to it. The result is kept
    // for the message about a refused length.
    maxBodyBytes_ = std::min(bytes, commlib::kMaxBodyLength);
    decoder_.SetMaxBodyLength(maxBodyBytes_);
  }
  void Log(const std::string& what) { server_.Log(std::string(RoleName(role_)) + " " + peer_ + " " + what); }

  // Keeps one read pending, and its handler holds the session alive. The next read starts after
  // the packets of this one are handled, since it overwrites chunk_, which input still views.
  void Read() {
    socket_.async_read_some(
        asio::buffer(chunk_), [self = shared_from_this()](asio::error_code error, std::size_t n) {
          if (error) {
            // Also reached when this side closed the socket and the read was cancelled; Closed
            // then finds the socket closed and does nothing.
            self->Closed(error == asio::error::eof ? "closed by the client" : "lost: " + error.message());
            return;
          }
          std::span<const std::uint8_t> input(self->chunk_.data(), n);
          std::span<const std::uint8_t> packet;
          // One read may bring several packets or just part of one, so packets are taken until the
          // decoder needs more bytes.
          for (;;) {
            const commlib::FrameDecoder::Result result = self->decoder_.Next(input, packet);
            if (result == commlib::FrameDecoder::Result::kNeedMore) break;
            if (result == commlib::FrameDecoder::Result::kBad) {
              self->Closed("refused: a body length outside 0.." + std::to_string(self->maxBodyBytes_) +
                               (self->Identified() ? "" : " before identification"),
                           true);
              return;
            }
            // Only a whole packet moves this time forward; single bytes trickling in do not put
            // off the idle limit.
            self->lastPacketAt_ = Clock::now();
            self->partialSince_.reset();
            const std::int32_t command = platform::ReadI32(packet.data());
            self->Handle(command, packet.subspan(commlib::kHeaderSize));
            // The handler may have closed the session, for instance over a refused key; packets
            // left in the chunk are then dropped.
            if (!self->socket_.is_open()) return;
          }
          // Set when a packet begins and left alone while it grows. With a stall limit of 10
          // seconds, a client that sends one byte each second is still closed 10 seconds after the
          // start.
          if (self->decoder_.HasPartial() && !self->partialSince_) self->partialSince_ = Clock::now();
          self->ArmDeadline();
          self->Read();
        });
  }

  void WriteNext() {
    // Starts afresh with each packet, so every queued reply gets the full stall time.
    writeSince_ = Clock::now();
    asio::async_write(socket_, asio::buffer(outgoing_.front()),
                      [self = shared_from_this()](asio::error_code error, std::size_t) {
                        // The packet stays at the front and writeSince_ stays set, so no later
                        // write starts and the stall limit still applies while the socket is open.
                        if (error) return;
                        self->queuedBytes_ -= self->outgoing_.front().size();
                        self->outgoing_.pop_front();
                        if (!self->outgoing_.empty()) {
                          self->WriteNext();
                        } else {
                          self->writeSince_.reset();
                        }
                        self->ArmDeadline();
                      });
    ArmDeadline();
  }

  // The earliest moment this connection is closed unless something arrives or leaves, and why.
  std::pair<Clock::time_point, const char*> NextDeadline() const {
    // The far future with a null reason means no limit applies, as for an identified client with
    // no packet half received and no reply under way.
    std::pair<Clock::time_point, const char*> next{Clock::time_point::max(), nullptr};
    auto consider = [&next](Clock::time_point at, const char* why) {
      if (at < next.first) next = {at, why};
    };
    // Login and register connections do not identify themselves, so the idle limit holds for their
    // whole life.
    if (!Identified()) consider(lastPacketAt_ + Limits().idleTimeout, "closed: idle");
    if (partialSince_)
      consider(*partialSince_ + Limits().stallTimeout, "closed: a packet was left half sent");
    if (writeSince_)
      consider(*writeSince_ + Limits().stallTimeout, "closed: the client does not take its replies");
    return next;
  }

  // Has to be called after each change to the times that NextDeadline reads, or the timer keeps
  // waiting for an outdated moment.
  void ArmDeadline() {
    if (!socket_.is_open()) return;
    const auto [at, why] = NextDeadline();
    if (why == nullptr) {
      deadline_.cancel();
      return;
    }
    // Setting a new expiry cancels the wait already pending, whose handler then gets
    // operation_aborted and returns. That leaves one live wait however often this is called.
    deadline_.expires_at(at);
    deadline_.async_wait([self = shared_from_this()](asio::error_code error) {
      if (error == asio::error::operation_aborted || !self->socket_.is_open()) return;
      // Worked out again, because a packet may have arrived or left after this wait had expired
      // but before its handler ran. If the limit has moved on, the timer is set once more.
      const auto [due, reason] = self->NextDeadline();
      if (reason != nullptr && due <= Clock::now()) {
        self->Closed(reason, true);
      } else {
        self->ArmDeadline();
      }
    });
  }

  // `abort`: a client held to a limit is reset, so that the system does not keep the replies it would not
  // take either.
  void Closed(const std::string& why, bool abort = false) {
    // Makes a second call harmless; closing the socket cancels the pending read, whose handler
    // calls this again.
    if (!socket_.is_open()) return;
    Log(why);
    asio::error_code ignored;
    // Lingering for zero seconds makes the close send a reset and discard unsent data.
    if (abort) socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
    deadline_.cancel();
    // The reply being written stays until its write returns; the rest is given back now.
    if (outgoing_.size() > 1) outgoing_.erase(outgoing_.begin() + 1, outgoing_.end());
    // A session that did not join the hall is not in the list, and removing it changes nothing.
    server_.Left(this);
  }

  // Picks the handler by role and command. A command that does not fit is logged and ignored, and
  // the connection stays open.
  void Handle(std::int32_t command, std::span<const std::uint8_t> body) {
    const std::string received =
        "<- " + std::to_string(command) + " (" + std::to_string(body.size()) + " bytes) ";
    switch (role_) {
      case Role::kLogin:
        if (command == kLoginRequest) return Login(received, body);
        break;
      case Role::kRegister:
        if (command == kRegisterRequest) return Register(received, body);
        break;
      case Role::kHall:
      case Role::kPicture:
        // Identification and keep-alive are tested before the check for an identified client, as
        // both may come earlier; the hall and picture commands below depend on that check.
        if (command == kIdentification) return Identify(received, body);
        if (command == kKeepAlive)
          return Log(received + (Identified() ? "keep-alive" : "keep-alive before identification"));
        if (!Identified()) return Log(received + "ignored: not identified");
        if (role_ == Role::kHall && command == kRoomListRequest) return RoomList(received);
        if (role_ == Role::kHall && command == kChatSend) return Chat(received, body);
        if (role_ == Role::kPicture && command == kPictureRequest) return Picture(received, body);
        break;
    }
    Log(received + "ignored: not a command of this server");
  }

  void Login(const std::string& received, std::span<const std::uint8_t> body) {
    const std::u16string name = BodyWide(body, login_request::kUserName, 13);
    const std::u16string digest = BodyWide(body, login_request::kPasswordDigest, 33);
    const std::optional<Account> account = server_.Accounts().Find(Utf8(name));
    // The first condition that holds decides, so a banned account with a wrong password gets 3,
    // not 2. The codes also index kOutcome, whose entry 0 just fills the gap.
    const std::uint8_t code = !account ? 4 : account->banned ? 3 : Wide(account->digest) != digest ? 2 : 1;
    static constexpr const char* kOutcome[] = {"", "accepted", "wrong password", "banned", "unknown account"};
    Log(received + "login request " + Utf8(name) + ": " + kOutcome[code]);

    MessageWriter result;
    if (code != 1) {
      result.Bytes(PlayerRecord(code, nullptr, {}));
      Send(kLoginResult, result, "login result " + std::to_string(code));
      return;
    }
    const std::string key = NewKeyText();
    // Stored before the result is sent, because the client presents this key on another
    // connection, where Identify looks it up by user id.
    server_.IssueKey(account->id, key);
    result.Bytes(PlayerRecord(code, &*account, key));
    Send(kLoginResult, result, "login result 1, user id " + std::to_string(account->id));

    MessageWriter list;
    const std::u16string host = Wide(server_.Config().advertisedHost);
    // The ports are those really bound, which matters when one was configured as 0. Kinds 1 and 3
    // both lead to the hall: with the hall on 9000 and pictures on 9001 the list holds 1:9000,
    // 7:9001 and 3:9000.
    for (const auto& [kind, port] :
         {std::pair{1, server_.Port(Role::kHall)}, std::pair{7, server_.Port(Role::kPicture)},
          std::pair{3, server_.Port(Role::kHall)}}) {
      list.U16(static_cast<std::uint16_t>(kind));
      list.U16(port);
      list.WideSlot(host, kAddressHostUnits);
    }
    Send(kServerList, list, "server list");
  }

  void Register(const std::string& received, std::span<const std::uint8_t> body) {
    Account account;
    const std::u16string city = BodyWide(body, register_request::kCityCode, 5);
    account.city = Utf8(city);
    account.county = Utf8(BodyWide(body, register_request::kCountyCode, 7));
    account.name = Utf8(BodyWide(body, register_request::kUserName, 13));
    account.nickname = Utf8(BodyWide(body, register_request::kNickname, 13));
    // A value other than 1 is stored as 0.
    account.sex = BodyU8(body, register_request::kSex) == 1 ? 1 : 0;
    const std::u16string digest = BodyWide(body, register_request::kPasswordDigest, 33);
    account.digest = Utf8(digest);
    account.recommender = Utf8(BodyWide(body, register_request::kRecommender, 13));

    RegisterCode code;
    // The checks run from the cheapest to those that need the database, and the first failure
    // gives the code. The counter rises before them, so malformed requests use up attempts too.
    if (++registrations_ > kMaxRegistrationsPerConnection) {
      code = kBusy;
    } else if (account.name.empty() || account.nickname.empty() || !IsLowerHexDigest(digest)) {
      code = kBadRequest;
    } else if (!IsDigits(city)) {
      // The recommender is optional, but one that is given must be an existing account.
      code = kUnknownCity;
    } else if (!account.recommender.empty() && !server_.Accounts().Find(account.recommender)) {
      code = kUnknownRecommender;
    } else {
      // Whether the name and nickname are free is decided by Add itself, so there is no separate
      // lookup before it.
      switch (server_.Accounts().Add(account)) {
        case AccountDatabase::AddResult::kAdded:
          code = kRegistered;
          break;
        case AccountDatabase::AddResult::kNameTaken:
          code = kNameTaken;
          break;
        case AccountDatabase::AddResult::kNicknameTaken:
          code = kNicknameTaken;
          break;
        default:
          code = kRegisterFailed;
          break;
      }
    }
    Log(received + "registration request " + account.name + " (" + account.nickname + ")");
    MessageWriter result;
    result.U8(code);
    Send(kRegisterResult, result, "registration result " + std::to_string(code));
  }

  void Identify(const std::string& received, std::span<const std::uint8_t> body) {
    const std::int32_t userId = BodyI32(body, identification::kUserId);
    const std::u16string key = BodyWide(body, identification::kKeyText, kKeyTextUnits);
    // Null means no key is known for this user id, which is refused in the same way as a wrong
    // key.
    const std::string* issued = server_.IssuedKey(userId);
    if (issued == nullptr || Wide(*issued) != key) {
      Log(received + "identification of user " + std::to_string(userId) + ": key refused");
      Closed("closed: identification refused");
      return;
    }
    userId_ = userId;
    // Raised before the next packet is decoded, so a longer packet that follows in the same read
    // is judged by the new limit.
    SetMaxBody(commlib::kMaxBodyLength);
    // A user id whose account is not found still counts as identified, with an empty nickname.
    if (const std::optional<Account> account = server_.Accounts().FindById(userId))
      nickname_ = Wide(account->nickname);
    Log(received + "identification of user " + std::to_string(userId) + ": accepted");
    // Only hall sessions receive broadcasts, so a picture connection is not entered in the list.
    if (role_ == Role::kHall) server_.Joined(shared_from_this());
  }

  void RoomList(const std::string& received) {
    Log(received + "room list request");
    const std::vector<std::u16string> rooms = RoomNames(server_.Config().dataFolder);
    MessageWriter list;
    list.U16(static_cast<std::uint16_t>(rooms.size()));
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      // Room numbers start at 1 and follow the order of the file, so moving a line there renumbers
      // rooms.
      list.U16(static_cast<std::uint16_t>(i + 1));
      list.WideSlot(rooms[i], kRoomNameUnits);
    }
    Send(kRoomList, list, "room list, " + std::to_string(rooms.size()) + " rooms");
  }

  void Chat(const std::string& received, std::span<const std::uint8_t> body) {
    // Two bytes make one unit, and an odd last byte is dropped: 7 bytes are read as 3 units.
    const std::u16string text = BodyWide(body, 0, body.size() / 2);
    Log(received + "chat: " + Utf8(text));
    MessageWriter message;
    // The sender's id and nickname come from this session, not from the packet, so a client does
    // not choose the name shown with its text.
    message.I32(userId_);
    message.WideSlot(nickname_, 13);
    message.U16(static_cast<std::uint16_t>(text.size()));
    message.WideSlot(text, text.size() + 1);
    // The sender is in the hall list as well and gets its own message back.
    server_.Broadcast(message.Packet(kChatMessage));
  }

  void Picture(const std::string& received, std::span<const std::uint8_t> body) {
    // The name is needed in two forms: the UTF-8 one is checked and used for the path, and the
    // ANSI bytes go back in the reply.
    const std::string name = BodyAnsi(body, 0);
    const std::string utf8Name = platform::AnsiToUtf8(name);
    std::vector<std::uint8_t> bytes;
    bool found = false;
    if (IsPlainName(utf8Name)) {
      std::ifstream file(server_.Config().dataFolder / "pictures" / utf8Name, std::ios::binary);
      if (file) {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        found = bytes.size() <= kMaxPictureBytes;
      }
    }
    // A refused name, a missing file and one over the size limit give the same reply: status 1 and
    // length 0. An empty picture also has length 0 but status 0.
    if (!found) bytes.clear();
    Log(received + "picture request " + utf8Name + (found ? "" : ": not found"));
    MessageWriter reply;
    reply.U16(found ? 0 : 1);
    reply.AnsiSlot(name, kPictureNameBytes);
    reply.I32(static_cast<std::int32_t>(bytes.size()));
    reply.Bytes(bytes);
    Send(kPictureReply, reply, "picture " + utf8Name);
  }

  asio::ip::tcp::socket socket_;
  Role role_;
  PlatformServer& server_;
  // Shared with the server because a session can outlive it, held by a handler in the io_context,
  // and still has to lower the count in its destructor.
  std::shared_ptr<std::atomic<int>> connections_;
  std::string peer_;
  std::array<std::uint8_t, 16384> chunk_{};
  commlib::FrameDecoder decoder_;
  std::int32_t maxBodyBytes_ = commlib::kMaxBodyLength;
  // The front packet is the one being written, and its bytes must stay in place until the write
  // returns. Only packets behind it may be added or dropped.
  std::deque<std::vector<std::uint8_t>> outgoing_;
  std::size_t queuedBytes_ = 0;
  std::size_t peakQueuedBytes_ = 0;
  asio::steady_timer deadline_;
  Clock::time_point lastPacketAt_;
  std::optional<Clock::time_point> partialSince_;  // a packet has begun to arrive
  std::optional<Clock::time_point> writeSince_;    // a reply is being written
  std::int32_t userId_ = 0;
  std::u16string nickname_;
  int registrations_ = 0;
};

// Opens the listeners one after another and stops at the first failure, leaving the reason in
// error_. The caller has to check Error before it runs the io_context; nothing is accepted until
// then.
PlatformServer::PlatformServer(asio::io_context& io, const ServerConfig& config, AccountDatabase& accounts,
                               std::function<void(const std::string&)> log)
    : io_(io), config_(config), accounts_(accounts), log_(std::move(log)) {
  asio::error_code error;
  const asio::ip::address address = asio::ip::make_address(config_.listenAddress, error);
  if (error) {
    error_ = "not an address to listen on: " + config_.listenAddress;
    return;
  }
  for (const auto& [role, port] :
       {std::pair{Role::kLogin, config_.loginPort}, std::pair{Role::kRegister, config_.registerPort},
        std::pair{Role::kHall, config_.hallPort}, std::pair{Role::kPicture, config_.picturePort}}) {
    auto listener = std::make_unique<Listener>(io_);
    asio::ip::tcp::acceptor& acceptor = listener->acceptor;
    const asio::ip::tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), error);
    // Lets a restarted server bind its port while connections of the previous run are still
    // winding down. Each step runs only if those before it succeeded, so error keeps the first
    // failure.
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      error_ = std::string("cannot listen for the ") + RoleName(role) + " server on port " +
               std::to_string(port) + ": " + error.message();
      return;
    }
    // Stored before Accept, which looks the listener up by role.
    listeners_[role] = std::move(listener);
    Accept(role);
  }
}

PlatformServer::~PlatformServer() = default;

// Gives the port the system really bound, which differs from the configured one when that is 0. A
// role without a listener gives 0.
std::uint16_t PlatformServer::Port(Role role) const {
  const auto found = listeners_.find(role);
  if (found == listeners_.end()) return 0;
  asio::error_code ignored;
  return found->second->acceptor.local_endpoint(ignored).port();
}

void PlatformServer::Accept(Role role) {
  Listener& listener = *listeners_[role];
  listener.acceptor.async_accept(
      [this, role, &listener](asio::error_code error, asio::ip::tcp::socket socket) {
        // The acceptor was closed, so the handler leaves before it touches the listener.
        if (error == asio::error::operation_aborted) return;
        if (error) return AcceptFailed(role, error);
        if (listener.failures > 0) {
          Log(std::string(RoleName(role)) + " accepting again after " + std::to_string(listener.failures) +
              " failed accepts");
          listener.failures = 0;
        }
        asio::error_code ignored;
        // Sends small replies at once instead of holding them back to be joined with later ones.
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        // The server keeps no owning pointer: once Start returns, the handlers of the pending read
        // and timer hold the session.
        std::make_shared<Session>(std::move(socket), role, *this)->Start();
        Accept(role);
      });
}

// Running out of file handles or memory passes: the listener waits a moment and accepts again, and the
// waiting clients stay in the backlog meanwhile. One line for a run of failures.
void PlatformServer::AcceptFailed(Role role, const asio::error_code& error) {
  Listener& listener = *listeners_[role];
  // Only the first failure of a run is logged here. After five in a row, the next successful
  // accept reports the five and sets the count back to 0.
  if (listener.failures++ == 0) {
    Log(std::string(RoleName(role)) + " accept failed: " + error.message() + "; trying again every " +
        std::to_string(config_.limits.acceptRetryPause.count()) + " ms");
  }
  listener.retry.expires_after(config_.limits.acceptRetryPause);
  listener.retry.async_wait([this, role](asio::error_code waited) {
    // A cancelled wait reports an error, and no new accept is started then.
    if (!waited) Accept(role);
  });
}

void PlatformServer::Joined(const std::shared_ptr<Session>& session) {
  // Stored as a weak pointer, so the list does not keep a closed session alive. A client that
  // identifies itself twice overwrites its own entry and still gets each message once.
  hallClients_[session.get()] = session;
}

void PlatformServer::Left(Session* session) {
  hallClients_.erase(session);
}

void PlatformServer::Broadcast(const std::vector<std::uint8_t>& packet) {
  // A client that does not read is closed while sending, which takes it off the list: send to a copy.
  std::vector<std::shared_ptr<Session>> clients;
  for (const auto& [key, weak] : hallClients_) {
    // A session already being destroyed gives null and is skipped.
    if (std::shared_ptr<Session> session = weak.lock()) clients.push_back(std::move(session));
  }
  // The command is the first field of a packet, so the packet passed in must start with its
  // header, as MessageWriter::Packet builds it.
  Log("hall broadcast " + std::to_string(platform::ReadI32(packet.data())) + " to " +
      std::to_string(clients.size()) + " clients");
  // SendRaw takes its packet by value, so each session queues a copy of its own and a slow client
  // does not affect the bytes of the others.
  for (const std::shared_ptr<Session>& session : clients) session->SendRaw(packet);
}

}  // namespace vxserver
