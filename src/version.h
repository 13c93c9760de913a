// The program's version: what --version prints and what the APRS-IS login
// line tells the server.
#ifndef STELLMARK_VERSION_H_
#define STELLMARK_VERSION_H_

namespace stellmark {

// As the login line names the client to APRS-IS: "1.0".
constexpr char kVersion[] = "1.0";
// As --version and the packages give it.
constexpr char kReleaseVersion[] = "1.0.0";

}  // namespace stellmark

#endif  // STELLMARK_VERSION_H_
