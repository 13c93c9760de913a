// Any bytes as config.json, read into the settings record, then every
// field's value and error asked for and every key taken in every way a value
// can be. Only Error may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"
#include "settings.h"
#include "settings_record.h"

namespace {
template <class Take>
void attempt(Take take) {
  try {
    take();
  } catch (const stellmark::Error&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stellmark;
  Config config = Config::parse("{}");
  try {
    config = Config::parse(std::string(reinterpret_cast<const char*>(data), size));
    config.find(keys::debug_mode);
  } catch (const Error&) {
    return 0;
  }
  const Settings settings = read_settings(config);
  for (const SettingKey* setting : keys::all) {
    for (const SettingKey* row : setting->members()) settings.field(*row).error();
    settings.field(*setting).error();
    settings.field(*setting).text();
    const char* key = setting->name();
    const Json* value = config.find(*setting);
    truth_value(value);
    text_form(value);
    json_text(value);
    attempt([&] { to_integer(key, value); });
    attempt([&] { to_number(key, value); });
  }
  return 0;
}
