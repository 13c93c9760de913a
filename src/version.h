// The program's version: what --version prints and what the APRS-IS login
// line tells the server.
#ifndef STELLMARK_VERSION_H_
#define STELLMARK_VERSION_H_

namespace stellmark {

constexpr char kVersion[] = "1.0";

}  // namespace stellmark

#endif  // STELLMARK_VERSION_H_
