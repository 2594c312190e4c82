// The kernel registry: which image file holds each built-in kernel and under which entry point,
// read from the text file "registry" of the kernel folder, and the image files' texts.
#pragma once

#include <map>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "gpu/main/kernelidentifier.h"

namespace Corvantis::GPU::Registry {

// The text of one image file and the hash of the file's name, shared by every kernel of the file.
typedef std::pair<std::string, size_t> ImageText;

// One registered kernel: its image and its entry-point name.
class KernelImage {
public:
    KernelImage(boost::shared_ptr<const ImageText> image, std::string entryName)
        : image(std::move(image)), entryName(std::move(entryName))
    {
    }

    const std::string& getText() const { return image->first; }
    size_t getHash() const { return image->second; }
    const std::string& getEntryName() const { return entryName; }
    const boost::shared_ptr<const ImageText>& getImage() const { return image; }

private:
    const boost::shared_ptr<const ImageText> image;
    const std::string entryName;
};

}  // namespace Corvantis::GPU::Registry

namespace Corvantis::GPU {

class KernelRegistry {
public:
    // The process-wide registry of the kernel folder, made and read on the first call. A
    // construction that raises leaves none; the next call reads the file anew.
    static KernelRegistry& instance();

    // The registry of the kernel folder folder (read from folder/registry).
    explicit KernelRegistry(std::string folder);
    KernelRegistry(const KernelRegistry&) = delete;
    KernelRegistry& operator=(const KernelRegistry&) = delete;

    // The record of a registered identifier, the same one for every call; zephyrix:gpu:NoKernel
    // for an identifier the registry file does not name.
    boost::shared_ptr<Registry::KernelImage> getKernelImage(const Registry::KernelIdentifier& id);
    // The text and name hash of an image file of the folder, read on first use.
    boost::shared_ptr<const Registry::ImageText> getImageForFile(const std::string& fileName);

private:
    void readRegistryFile(const std::string& path);

    std::string folder;
    std::map<std::string, std::string> fileByIdentifier;
    std::map<std::string, std::string> entryByIdentifier;
    std::map<std::string, boost::shared_ptr<Registry::KernelImage>> imageByIdentifier;
    std::map<std::string, boost::shared_ptr<const Registry::ImageText>> textByFile;
};

}  // namespace Corvantis::GPU
