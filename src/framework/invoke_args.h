// A call's argument object, whether the backend read it off the loop already or
// the text is read here.
#pragma once

#include "framework/framework.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmora::fw {

struct ReadArgs {
  // The value, or the reader's error ("parse error at line 1, column 5: …").
  Result<Json> value;
};

// The argument text read as JSON ("" reads as an empty object), or the reader's
// error; what the backend read is taken, so a second read parses the text.
Result<Json> read_args(Invoke& invoke);
Result<Json> read_json(const std::string& text);

}  // namespace velmora::fw
