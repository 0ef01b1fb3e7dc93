// Placeholder until files land.
#include "kit/Files.h"
namespace kit {
PathKind GetPathKind(const std::string&) { return PathKind::Missing; }
std::vector<FolderEntry> ListFolder(const std::string&, const std::string&) { return {}; }
bool WildcardMatch(const std::string&, const std::string&) { return false; }
bool MakeFolder(const std::string&) { return false; }
std::string ExecutableFolder() { return "./"; }
LineReader::~LineReader() { Close(); }
bool LineReader::Open(const std::string&) { return false; }
bool LineReader::AtEnd() const { return true; }
std::string LineReader::ReadLine() { return {}; }
void LineReader::Close() {}
}  // namespace kit
