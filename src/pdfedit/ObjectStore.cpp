#include "ObjectStore.h"
namespace pdfedit {
TPDFObjectStore::TPDFObjectStore() : source_(std::make_shared<const std::string>()) {}
TPDFObjectStore::~TPDFObjectStore() { for (auto* e : list_) delete e; }
void TPDFObjectStore::DecryptEntry(TPDFIndObj& e) { e.decrypted = true; }
} // namespace pdfedit
