#pragma once

#include <string>

// System directories, files and the device's identity.
namespace sysk {

// The system directories by number: 1 data (relay status files, resource
// database), 2 configuration, 3 keys, 4 logs, 5 backups. Each lies below the root
// folder named by the property "sysk.root" (default "/var/lib/loadcontrol") and is
// created on first use; the path has no closing "/". An unknown number gives
// "dir" and the number below the root.
std::string GetSystemDir(int number);
// The path GetSystemDir gives, without making anything: for a writer that makes the
// folder only when a write finds it missing.
std::string SystemDirPath(int number);
// The root folder of the system directories: the property "sysk.root", default
// "/var/lib/loadcontrol".
std::string GetRootDir();
// The system files by number: 9 the credentials of the HAN TLS servers and clients,
// the PEM chain of the box's own certificate (the crypto service's certificate in
// the key directory, whose key signs the handshakes). Another number gives "".
std::string GetSystemFile(int number);
// The device id: the property "device.id" (default "LCB0000000001").
std::string GetDeviceId();
// Whether the device has been personalised: the property "device.personalized"
// ("true"), false by default.
bool GetPersonalizedState();

void syskInit();
void syskDeinit();

} // namespace sysk
