/*
 * Connects command names to the login functions: each handler reads its named arguments, calls one
 * function and turns the outcome into a reply. No login state is kept here. The handlers that can
 * sign a user in also pass on call.app, through which the success event reaches the windows.
 */
#include "bili_login/commands.h"

#include "bili_login/captcha.h"
#include "bili_login/login_state.h"
#include "bili_login/password_login.h"
#include "bili_login/qr_login.h"
#include "bili_login/sms_login.h"

namespace velmora {
namespace {

using namespace bili_login;

// Write must return finished JSON text, since its result goes into the reply as it is. It runs
// only on success; otherwise the error text becomes the reply and Write is not called.
template <class T, class Write>
ipc::Reply reply(const Result<T>& result, Write write) {
  return result ? ipc::Reply::json(write(*result)) : ipc::Reply::error(result.error());
}

// Has a single signature, so it can be handed to reply as a value; the bare name to_json would not
// do if several overloads were visible.
std::string write_status(const LoginStatus& status) { return to_json(status); }

}  // namespace

void add_bili_login_commands(ipc::CommandTable& table) {
  using ipc::Mode;
  // Answers from the state in memory and has no error path, so it goes without the reply helper.
  table.add("check_bili_login", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    return ipc::Reply::json(to_json(check_bili_login()));
  });
  table.add("logout_bili", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    logout_bili();
    return ipc::Reply::null();
  });
  table.add("get_qr_code", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    return reply(get_qr_code(), serialize_qr_code_info);
  });
  table.add("check_qr_code_status", Mode::Async, [](const ipc::Args& args, ipc::Call& call) {
    std::string key = args.text("key");
    // The app goes along because a confirmed scan can end in a login.
    return reply(check_qr_code_status(call.app, key), serialize_qr_code_status);
  });
  table.add("poll_qr_code_status", Mode::Async, [](const ipc::Args& args, ipc::Call& call) {
    std::string key = args.text("key");
    return reply(poll_qr_code_status(call.app, key), write_status);
  });
  table.add("get_bili_captcha_params", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    return reply(get_bili_captcha_params(), serialize_captcha_params);
  });
  table.add("send_sms_code", Mode::Async, [](const ipc::Args& args, ipc::Call&) {
    SmsCodeRequest sms;
    sms.cid = args.u32("cid");
    sms.tel = args.text("tel");
    sms.token = args.text("token");
    sms.challenge = args.text("challenge");
    sms.validate = args.text("validate");
    sms.seccode = args.text("seccode");
    // The function yields bare text, which is not JSON. Wrapping it in OrderedJson adds the quotes
    // and escapes: abc is sent as "abc".
    return reply(send_sms_code(sms), [](const std::string& key) { return dump_compact(OrderedJson(key)); });
  });
  table.add("sms_login_bili", Mode::Async, [](const ipc::Args& args, ipc::Call& call) {
    SmsLogin login;
    login.cid = args.u32("cid");
    login.tel = args.text("tel");
    login.code = args.text("code");
    // The argument is spelled captchaKey, unlike the field; the string has to match what the
    // caller sends.
    login.captcha_key = args.text("captchaKey");
    return reply(sms_login_bili(call.app, login), write_status);
  });
  table.add("get_bili_login_key", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    return reply(fetch_login_key(), serialize_login_key);
  });
  table.add("pwd_login_bili", Mode::Async, [](const ipc::Args& args, ipc::Call& call) {
    PasswordLogin login;
    login.username = args.text("username");
    login.password = args.text("password");
    login.token = args.text("token");
    login.challenge = args.text("challenge");
    login.validate = args.text("validate");
    login.seccode = args.text("seccode");
    return reply(pwd_login_bili(call.app, login), write_status);
  });
}

}  // namespace velmora
