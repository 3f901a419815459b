/*
 * Builds the client's login, registration, identification and keep-alive messages and turns
 * connection reports into application state, queued events and dialog messages. A login runs from
 * ConnectLogin through OnLoginConnected, which sends the request, to OnLoginResult and, once
 * accepted, OnServerList, which ends it. Because reports and dialog calls come on different
 * threads, two atomic flags decide whether a close or a failed connect still needs a message: one
 * marks a login awaiting its answer, the other a login given up. Identification and keep-alives
 * take the user id from the player record, so the login result must have been stored first.
 */
#include "hall/login/login_exchange.h"

#include <algorithm>
#include <span>
#include <string>

#include "hall/core/app.h"
#include "hall/login/login_messages.h"
#include "hall/login/msg_box.h"
#include "hall/net/connections.h"
#include "hall/net/platform_commands.h"
#include "libs/commlib/buffer.h"
#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "ui/ui.h"

namespace {

using namespace platform_commands;

// One hand-built message in a pooled buffer: the header, then the body, whose fields are put at their body
// offsets.
class Message {
 public:
  // Zeroing header and body first means that fields nobody sets, and the unused ends of text
  // slots, go out as zeros instead of what the pooled buffer held before. The header carries the
  // command at 0 and the body length, without the header, at 4. The total must fit one
  // default-level buffer.
  Message(std::int32_t command, std::size_t bodyLength)
      : buffer_(commlib::BufferAllocator::GetInstance().Allocate(commlib::BUFFER_LEVEL_DEFAULT)),
        bytes_(buffer_->GetWriteBufferPtr(0)) {
    const std::size_t total = commlib::kHeaderSize + bodyLength;
    std::fill_n(bytes_, total, 0);
    platform::WriteI32(bytes_, command);
    platform::WriteI32(bytes_ + 4, static_cast<std::int32_t>(bodyLength));
    buffer_->Use(total);
  }
  // Gives up the reference obtained by Allocate. Copying is deleted because two copies would
  // release the same buffer twice.
  ~Message() { buffer_->Release(); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // Offsets count from the start of the body and are not checked against its length, so callers
  // keep to the message's own layout.
  void PutByte(std::size_t offset, std::uint8_t value) { Body()[offset] = value; }
  void PutI32(std::size_t offset, std::int32_t value) { platform::WriteI32(Body() + offset, value); }
  void PutBytes(std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), Body() + offset);
  }
  // A fixed slot of `units` UTF-16 units: the text up to its first zero unit, cut to the slot, zero-filled.
  void PutText(std::size_t offset, std::size_t units, std::u16string_view text) {
    // Without a zero unit find returns npos, the largest size, and the other two limits decide. A
    // 23-character nickname in a slot of 13 is cut to 13 units and then has no terminator.
    const std::size_t length = std::min({text.find(u'\0'), text.size(), units});
    for (std::size_t i = 0; i < length; ++i) platform::WriteU16(Body() + offset + 2 * i, text[i]);
  }

  int SendOn(net::Connection& connection) { return connection.Send(buffer_); }

 private:
  std::uint8_t* Body() { return bytes_ + commlib::kHeaderSize; }

  // Must stay declared before bytes_, whose initializer uses it: members are initialized in
  // declaration order.
  commlib::Buffer* buffer_;
  std::uint8_t* bytes_;
};

// The view covers the whole slot, padding included; PutText stops at the first zero.
std::u16string_view SlotText(std::span<const char16_t> slot) {
  return {slot.data(), slot.size()};
}

// The login result code's message, or null for codes without one.
const char16_t* LoginRefusalText(std::int32_t code) {
  switch (code) {
    case 2:
      return kWrongPasswordText;
    case 3:
      return kBannedAccountText;
    case 4:
      return kUnknownAccountText;
    default:
      return nullptr;
  }
}

void PostPopup(ui::Handle dialog, const char16_t* text) {
  PostPopupMessage(dialog, kPromptTitle, text);
}

std::filesystem::path AppFile(std::u16string_view name) {
  return platform::ResolveWide(name);
}

}  // namespace

void login::LoginExchange::SendLoginRequest() {
  Message message(kLoginRequest, login_request::kBodySize);
  message.PutByte(login_request::kKind, static_cast<std::uint8_t>(app_.loginKind));
  message.PutText(login_request::kUserName, 13, SlotText(app_.userName));
  message.PutText(login_request::kPasswordDigest, 33, SlotText(app_.passwordDigest));
  message.SendOn(GetLoginNet());
}

void login::LoginExchange::OnLoginResult(std::span<const std::uint8_t> body) {
  // A short result reads as zeros beyond its end.
  const std::int32_t code = body.size() > kResultCodeOffset ? body[kResultCodeOffset] : 0;
  // The login stays pending after an accepted result because the server list is still to come; a
  // close between the two is therefore still shown as a failure.
  if (code == 1) {
    app_.player.Assign(body.first(std::min(body.size(), CVXPlayer::kSize)));
    return;
  }
  // Cleared before the Close below, so that the closing of a refused login is not reported as a
  // connection failure on top of the refusal.
  loginPending_ = false;
  app_.loggedIn = 0;
  const ui::Handle dialog = app_.loginDialog.load();
  ui::Post(dialog, WM_LOGIN_STATE, 0, code);
  if (const char16_t* text = LoginRefusalText(code)) PostPopup(dialog, text);
  GetLoginNet().Close();
}

void login::LoginExchange::OnServerList(std::span<const std::uint8_t> body) {
  // Only whole records are read: 85 bytes hold two records of 40, and the last 5 are ignored.
  for (std::size_t at = 0; at + kAddressRecordSize <= body.size(); at += kAddressRecordSize) {
    const std::uint8_t* record = body.data() + at;
    std::u16string host;
    // A host that fills its slot has no terminator, so the unit count ends the loop as well.
    for (std::size_t i = 0; i < kAddressHostUnits; ++i) {
      const char16_t unit = platform::ReadU16(record + address_record::kHost + 2 * i);
      if (unit == 0) break;
      host.push_back(unit);
    }
    SetServerAddress(1, platform::ReadU16(record + address_record::kKind),
                     platform::ReadU16(record + address_record::kPort), &host);
  }
  // From here on the server may close the connection without the dialog showing an error.
  loginPending_ = false;
  const ui::Handle dialog = app_.loginDialog.load();
  ui::Post(dialog, WM_LOGIN_STATE, 0, 0);
  ui::Post(dialog, WM_LOGIN_DONE, 0, 0);
}

void login::LoginExchange::OnLoginConnected() {
  // A cancel can arrive while the connect is finishing, so the flag is tested again before
  // anything is sent.
  if (loginCancelled_) {
    GetLoginNet().Close();  // given up while it was being made
    return;
  }
  // Set before sending, so that a close straight after the request already counts as a lost login.
  loginPending_ = true;
  SendLoginRequest();
}

void login::LoginExchange::ConnectLogin(const std::string& host, std::uint16_t port,
                                        std::function<void(bool connected)> returned) {
  // Cleared before the connect starts, or its reports could still see the previous cancellation.
  loginCancelled_ = false;
  GetLoginNet().ConnectInBackground(host.c_str(), port, std::move(returned));
}

void login::LoginExchange::CancelLogin() {
  // Both flags change before the Close, because the failure or close it causes is judged by them
  // in OnConnectionEvent.
  loginCancelled_ = true;
  loginPending_ = false;
  GetLoginNet().Close();  // returns once a connect under way has failed and been reported
}

void login::LoginExchange::ConnectRegister() {
  const std::filesystem::path settings = AppFile(u"update.ini");
  const std::u16string address = platform::ProfileReadString(settings, u"REG", u"IP", u"", 257);
  const auto port = static_cast<std::uint16_t>(platform::ProfileReadInt(settings, u"REG", u"PORT", 0));
  GetRegNet().Connect(ToNarrow(address).c_str(), port);
}

void login::LoginExchange::SendRegisterRequest(std::u16string_view cityCode, std::u16string_view name,
                                               std::u16string_view nickname, std::uint8_t sex,
                                               std::u16string_view passwordDigestText,
                                               std::u16string_view recommender,
                                               std::u16string_view countyCode) {
  Message message(kRegisterRequest, register_request::kBodySize);
  message.PutText(register_request::kCityCode, 5, cityCode);
  message.PutText(register_request::kCountyCode, 7, countyCode);
  message.PutText(register_request::kUserName, 13, name);
  message.PutText(register_request::kNickname, 13, nickname);
  message.PutByte(register_request::kSex, sex);
  message.PutText(register_request::kPasswordDigest, 33, passwordDigestText);
  message.PutText(register_request::kRecommender, 13, recommender);
  message.SendOn(GetRegNet());
}

bool login::LoginExchange::SetServerAddress(std::int32_t type, std::int32_t kind, std::uint16_t port,
                                            const std::u16string* host) {
  // A null host is the only refusal for types other than the game connection, whose answer is the
  // outcome of its connect.
  if (host == nullptr) return false;
  if (type == kHallConnection) {
    // A kind without an endpoint is skipped but still answers true.
    if (ServerEndpoint* endpoint = app_.Endpoint(kind)) {
      endpoint->host = ToNarrow(*host);
      endpoint->port = port;
    }
    return true;
  }
  if (type == kGameConnection) return GetGameNet().Connect(ToNarrow(*host).c_str(), port) != 0;
  return true;
}

void login::LoginExchange::SendIdentification(std::int32_t type) {
  net::ScriptConnection* connection = FindScriptConnection(type);
  if (connection == nullptr || !connection->HasSocket()) return;
  Message message(kIdentification, identification::kBodySize);
  message.PutI32(identification::kUserId, app_.player.UserId());
  // The key text is copied as raw bytes from the player record, so it needs no conversion.
  message.PutBytes(identification::kKeyText,
                   app_.player.Bytes().subspan(CVXPlayer::kCodeId, 2 * kKeyTextUnits));
  message.SendOn(*connection);
  // Marked only after the send, so a keep-alive from another thread cannot go out ahead of the
  // identification.
  if (net::IdentifiedConnection* identified = FindIdentifiedConnection(type)) identified->SetIdentified();
}

void login::LoginExchange::SendKeepAlive(std::int32_t connection) {
  net::IdentifiedConnection* target = FindIdentifiedConnection(connection);
  // A connection that is not up or not yet identified gets no keep-alive.
  if (target == nullptr || !target->HasSocket() || !target->IsIdentified()) return;
  Message message(kKeepAlive, keep_alive::kBodySize);
  message.PutI32(keep_alive::kUserId, app_.player.UserId());
  message.SendOn(*target);
}

void login::LoginExchange::OnConnectionEvent(std::int32_t type, std::int32_t kind) {
  switch (type) {
    case kLoginConnection:
      // A failed connect is silent when the person has cancelled. For a close, exchange takes the
      // pending flag in one step, so one login yields at most one failure message, and none after
      // a refusal, a cancel or a finished login.
      if ((kind == kConnectFailed && !loginCancelled_) || kind == kRegisterConnectionClosed) {
        PostPopup(app_.loginDialog.load(), kLoginConnectFailedText);
      } else if (kind == kConnectionClosed && loginPending_.exchange(false)) {
        const ui::Handle dialog = app_.loginDialog.load();
        ui::Post(dialog, WM_LOGIN_STATE, 0, 0);
        PostPopup(dialog, kLoginConnectFailedText);
      }
      break;
    case kHallConnection:
    case kGameConnection:
      app_.PostEvent(MakeMessageEvent(MSG_CONNECTION_STATE, 0, type, kind));
      break;
    case kRegisterConnection:
      // The handle is loaded once, so the window tested is also the window posted to.
      if (const ui::Handle dialog = app_.registerDialog.load(); dialog != ui::kNoWindow) {
        if (kind == kConnectFailed || kind == kRegisterConnectionClosed)
          PostPopup(dialog, kRegisterConnectFailedText);
      } else {
        app_.regPageOpened = 1;
        const std::u16string page =
            platform::ProfileReadString(AppFile(u"reg.ini"), u"reg", u"Http", u"", 257);
        platform::OpenWebPage(page);
      }
      break;
    default:
      break;
  }
}

void login::LoginExchange::OnPacket(std::int32_t handle) {
  // Only the packet's handle is queued; the packet is looked up by it later.
  app_.PostEvent(MakePacketEvent(handle));
}

void login::LoginExchange::OnRegisterConnected() {
  ui::Post(app_.loginDialog.load(), WM_OPEN_REGISTER, 0, 0);
}

void login::LoginExchange::OnRegisterConnectReturned() {
  app_.regPageOpened = 0;
}

void login::LoginExchange::OnRegisterResult(std::int32_t code) {
  // The code travels in wParam here, while WM_LOGIN_STATE carries its code in lParam.
  ui::Post(app_.registerDialog.load(), WM_REGISTER_RESULT, code, 0);
}

login::LoginExchange& login::GetLoginExchange() {
  // Initialization of a function's static runs once even when threads race, and the exchange is
  // registered before any caller receives it.
  static LoginExchange* const exchange = [] {
    auto* made = new LoginExchange(*GetApp());  // never destroyed: socket threads may report until exit
    net::SetConnectionReports(made);
    return made;
  }();
  return *exchange;
}
