// Reading the registry file and handing out kernel images.
#include "gpu/main/kernelregistry.h"

#include <fstream>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/make_shared.hpp>

#include "gpu/main/kernelfolder.h"
#include "gpu/main/stringhash.h"
#include "qx.h"

namespace Corvantis::GPU {

KernelRegistry& KernelRegistry::instance()
{
    static KernelRegistry registry(kernelFolder());
    return registry;
}

KernelRegistry::KernelRegistry(std::string folder) : folder(std::move(folder))
{
    readRegistryFile(appendToPath(this->folder, "registry"));
}

void KernelRegistry::readRegistryFile(const std::string& path)
{
    std::ifstream in(path.c_str());
    if (!in.is_open()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:FileNotFound", "File not found: %s", path.c_str());
    }
    std::string line;
    while (in.good()) {
        std::getline(in, line);
        // An empty line ends the registry.
        if (line.empty()) {
            break;
        }
        std::vector<std::string> fields;
        boost::algorithm::split(fields, line, boost::algorithm::is_any_of(","),
                                boost::algorithm::token_compress_off);
        if (fields.size() < 3) {
            qxErrMsgIdAndTxt("zephyrix:gpu:InvalidRegistry",
                             "Internal error: bad registry line: <%s>", line.c_str());
        }
        const std::vector<std::string> idFields(fields.begin() + 2, fields.end());
        const std::string id = boost::algorithm::join(idFields, ",");
        fileByIdentifier[id] = fields[0];
        entryByIdentifier[id] = fields[1];
    }
}

boost::shared_ptr<Registry::KernelImage> KernelRegistry::getKernelImage(
    const Registry::KernelIdentifier& id)
{
    const auto file = fileByIdentifier.find(id.text());
    const auto entry = entryByIdentifier.find(id.text());
    if (file == fileByIdentifier.end() || entry == entryByIdentifier.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoKernel",
                         "Internal error: no kernel was found for identifier \"%s\".",
                         id.text().c_str());
    }
    const auto cached = imageByIdentifier.find(id.text());
    if (cached != imageByIdentifier.end()) {
        return cached->second;
    }
    auto image = boost::make_shared<Registry::KernelImage>(getImageForFile(file->second),
                                                           entry->second);
    imageByIdentifier[id.text()] = image;
    return image;
}

boost::shared_ptr<const Registry::ImageText> KernelRegistry::getImageForFile(
    const std::string& fileName)
{
    const auto cached = textByFile.find(fileName);
    if (cached != textByFile.end()) {
        return cached->second;
    }
    auto text = boost::make_shared<const Registry::ImageText>(
        readTextFile(appendToPath(folder, fileName)), stringHash(fileName));
    textByFile[fileName] = text;
    return text;
}

}  // namespace Corvantis::GPU
