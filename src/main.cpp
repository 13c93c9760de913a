// The program: answers its arguments, or finds config.json beside itself
// and runs the station it describes.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver.h"
#include "platform/console.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "settings_record.h"

namespace stellmark {
namespace {

int run() {
  const std::string app_dir = executable_directory();
  const std::string config_path = join_path(app_dir, "config.json");
  // The station's TLS files are named from the settings' real folder
  // (/etc/stellmark under the package, where config.json is a link to).
  run_station(read_settings(read_config(config_path), folder_of(resolved_path(config_path))),
              app_dir, config_path);
  return 0;
}

}  // namespace
}  // namespace stellmark

int main(int argc, char** argv) {
  stellmark::prepare_console();
  // Until the settings say otherwise, a locale that names a language is
  // spoken alone (--help, a missing or broken settings file); without one,
  // every language is.
  if (std::optional<stellmark::Language> language =
          stellmark::language_of_locale(stellmark::user_locale().name))
    stellmark::set_language(*language);
  try {
    if (argc > 1) {
      // The settings' place as it really is: under the package, config.json
      // beside the program is a link to /etc/stellmark/config.json.
      return stellmark::answer_arguments(std::vector<std::string>(argv + 1, argv + argc),
                                         stellmark::resolved_path(stellmark::join_path(
                                             stellmark::executable_directory(), "config.json")));
    }
    return stellmark::run();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
