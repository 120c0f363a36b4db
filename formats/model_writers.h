// The writers behind save_model.
#pragma once

#include "formats/model_file.h"

#include <string>

namespace formats {

std::string ac_text(const ModelObject &object);
bool save_ac(const std::string &path, const ModelObject &object, std::string &error);
// material_file_name: what the mtllib line names (the .mtl's file name).
std::string obj_text(const ModelObject &object, const std::string &material_file_name);
std::string mtl_text(const ModelObject &object);
bool save_obj(const std::string &path, const ModelObject &object, std::string &error);

} // namespace formats
