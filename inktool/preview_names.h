// preview_names.h - the file names of inktool preview's images, which
// po-export names in its entries' comments too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "store/script.h"

// A message's name in the preview: its id in four hex digits; the second
// and later records of the set with a message under an id already used get
// "_2", "_3"... (record order), so every name is one record's.
inline std::vector<std::string> preview_names(const MessageSet& set) {
    std::vector<std::string> names(set.records.size());
    std::vector<uint32_t> seen(0x10000, 0);
    for (size_t k = 0; k < set.records.size(); ++k) {
        const ScriptRecord& r = set.records[k];
        if (!r.has_message) continue;
        char id[8];
        std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(r.id));
        const uint32_t repeat = ++seen[r.id];
        names[k] = id + (repeat > 1 ? "_" + std::to_string(repeat) : std::string());
    }
    return names;
}

// The image of box `box` (from 0) of the message named `name`.
inline std::string preview_image(const std::string& name, uint32_t box) {
    return name + "-" + std::to_string(box + 1) + ".png";
}
