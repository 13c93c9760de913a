#include "platform/file_open.h"

namespace stellmark {

const char kLineEnd[] = "\n";

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace stellmark
