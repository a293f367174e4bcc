#include "InstanceLock.h"
namespace vmutil {
InstanceLock::InstanceLock(const std::string&) {}
InstanceLock::~InstanceLock() {}
void InstanceLock::release() {}
std::string InstanceLock::LockFilePath(const std::string& n) { return n; }
}
