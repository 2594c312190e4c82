// A scratch folder for test files, removed with everything in it at the end of the test.
#pragma once

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

namespace gpukernelstest {

class TempFolder {
public:
    TempFolder()
        : root(boost::filesystem::temp_directory_path() /
               boost::filesystem::unique_path("gpukernels-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
    }
    ~TempFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return root.string(); }
    std::string file(const std::string& name) const { return (root / name).string(); }

    // Writes the bytes of content into the file name (relative to the folder).
    void write(const std::string& name, const std::string& content) const
    {
        const boost::filesystem::path p = root / name;
        boost::filesystem::create_directories(p.parent_path());
        std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
        out << content;
    }

private:
    boost::filesystem::path root;
};

}  // namespace gpukernelstest
