// Placeholder until the lister lands.
#include "assets/FileList.h"
int CFileList::Scan(const std::string&, const std::string&) { return 0; }
std::string CFileList::Next() { return {}; }
int CFileList::List(const std::string&, const std::string&) { return 0; }
// The key is the path unchanged, so only equal paths share one.
std::string FileKey(const std::string& path) { return path; }
