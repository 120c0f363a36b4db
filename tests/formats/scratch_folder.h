// A fresh folder under the system's temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // Two random numbers in the name keep tests that run at the same time out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ovelline-formats-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error code the call does not throw, so a folder that cannot be removed does not
        // fail the test.
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string path(const std::string &name) const { return (folder_ / name).string(); }
    std::string write(const std::string &name, const std::string &bytes) const {
        // Lets name contain folders, as in "mats/box.mtl".
        std::filesystem::create_directories((folder_ / name).parent_path());
        // Binary, so that \r\n and zero bytes reach the disk unchanged.
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
        return path(name);
    }
    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder_;
};
