// A fresh directory under /tmp, removed with everything in it at the end.
#ifndef STELLMARK_TESTS_SUPPORT_TEMP_DIR_H_
#define STELLMARK_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace stellmark::support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;  // "" when missing
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Changes the working directory for the life of the object.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory);
  ~ScopedWorkingDirectory();

 private:
  std::string previous_;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_TEMP_DIR_H_
