// The per-device table from handle key to device array.
#include <iostream>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU {

namespace {

uint32_t devPtrKeyCounter = 0;

// Next key of the process-wide counter; never 0.
int nextDevPtrKey()
{
    ++devPtrKeyCounter;
    if (devPtrKeyCounter == 0) {
        devPtrKeyCounter = 1;
    }
    return static_cast<int>(devPtrKeyCounter);
}

}  // namespace

DevpStore::DevpStore(boost::shared_ptr<CuDev> device) : deviceLink(device) {}

int DevpStore::add(const boost::shared_ptr<DevPtr>& array)
{
    // Once the counter has wrapped, keys still in use are skipped.
    int key = nextDevPtrKey();
    while (entries.count(key) != 0) {
        key = nextDevPtrKey();
    }
    entries[key] = array;
    return key;
}

boost::shared_ptr<DevPtr> DevpStore::get(int key)
{
    auto it = entries.find(key);
    if (it == entries.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoPointer", "No DevPtr with that handle.");
    }
    boost::shared_ptr<DevPtr> array = it->second.lock();
    if (!array) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoPointer", "DevPtr with that handle has expired.");
    }
    return array;
}

void DevpStore::remove(int key)
{
    auto it = entries.find(key);
    if (it == entries.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoPointer", "No DevPtr with that handle.");
    }
    entries.erase(it);
}

void DevpStore::clearAll()
{
    entries.clear();
}

void DevpStore::debug()
{
    std::cout << "DevPointers: \n";
    for (const auto& [key, weak] : entries) {
        std::cout << "Pointer[" << key << "]: \n";
        if (boost::shared_ptr<DevPtr> array = weak.lock()) {
            array->debug();
        }
    }
}

}  // namespace Corvantis::GPU
