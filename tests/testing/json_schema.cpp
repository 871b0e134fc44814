/*
 * Validates JSON text by writing it to a temporary file and running a Python script on it with the
 * schema from the source tree; the script's output becomes the fault list. On Windows nothing
 * runs.
 */
#include "testing/json_schema.h"

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {

std::string CallerJsonSchemaFaults(std::string_view json_text) {
#ifdef _WIN32
  (void)json_text;
  return "";
#else
  TempDir dir;
  std::string document = dir.Write("document.json", json_text);
  std::filesystem::path source = SourceDir();
  ProcessResult check =
      RunProcess("/usr/bin/env",
                 {"python3", (source / "tests/testing/validate_json.py").string(),
                  (source / "schema/kavlor-callers-1.schema.json").string(), document},
                 dir.path());
  if (check.exit_status == 0) return "";
  // A validator that fails silently must not pass as "", which means valid.
  return check.output.empty()
             ? "the validator ended with status " + std::to_string(check.exit_status)
             : check.output;
#endif
}

bool CallerJsonSchemaChecked() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

}  // namespace kavlor::testing
