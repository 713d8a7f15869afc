// Build step: compiles show/report.txt, the built-in script of the report,
// into the show. It checks the file by the rules the show applies to a data
// set's REPORT.TXT at start-up (the same code) and fails the build, naming
// the line, when a rule is broken. docs/authoring.md describes the form.
//
//   kobrix_caption_text report.txt report_text.cpp
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "show/report_script.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kobrix_caption_text report.txt report_text.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (!in.eof() && !in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  kobrix::ScriptErrors errors;
  if (!kobrix::ParseReportScript(bytes, errors)) {
    for (const kobrix::ScriptError& e : errors)
      std::cerr << argv[1] << ":" << e.line << ": error: " << e.reason << "\n";
    return 1;
  }
  std::ostringstream out;
  out << "// Generated from show/report.txt by kobrix_caption_text. Do not "
         "edit.\n"
      << "#include <cstddef>\n\nnamespace kobrix {\n\n"
      << "extern const char kBuiltInReportBytes[];\nextern const size_t "
         "kBuiltInReportSize;\n"
      << "const char kBuiltInReportBytes[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 24 == 0 ? "\n    " : " ") << static_cast<int>(static_cast<unsigned char>(bytes[i])) << ",";
  }
  out << "\n    0};\nconst size_t kBuiltInReportSize = " << bytes.size() << ";\n\n}  // namespace kobrix\n";
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  if (!file.flush()) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
