#pragma once
// The sources the program table names that other parts of the program still
// owe (histograms, shape and model rendering, export passes): none of them
// runs in a step that renders nothing and has no imported model. While an
// instance lives they get empty programs in a source table that holds every
// built-in text as it is; with every source in the tree the table is the
// built-in one. Shared by the default-project burn test and the benchmarks.
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/shader_preprocess.h"

namespace setup_test {

class Missing_Sources {
public:
    Missing_Sources() {
        using namespace cindrova_simulator;
        std::set<std::string> present;
        for (const base::Embedded_File& f : builtin_shader_sources()) {
            present.insert(f.path);
            rows_.push_back(f);
        }
        for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
            const Program_Row& row = program_rows[i];
            if (row.tag == 1 && row.file0 && !present.contains(row.file0))
                add(row.file0, "#version 440 core\nlayout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;\n"
                               "void main() {}\n");
            if (row.tag == 2 && row.file0 && !present.contains(row.file0))
                add(row.file0, "#version 440 core\nvoid main() { gl_Position = vec4(0.0); }\n");
            if (row.tag == 2 && row.file1 && !present.contains(row.file1))
                add(row.file1, "#version 440 core\nout vec4 color;\nvoid main() { color = vec4(0.0); }\n");
            if (row.file0) present.insert(row.file0);
            if (row.file1) present.insert(row.file1);
        }
        set_shader_sources(rows_);
    }
    ~Missing_Sources() { cindrova_simulator::set_shader_sources({}); }
    Missing_Sources(const Missing_Sources&) = delete;
    Missing_Sources& operator=(const Missing_Sources&) = delete;
    std::vector<std::string> names;

private:
    void add(const char* name, const char* text) {
        texts_.emplace_back(text);
        rows_.push_back({name, reinterpret_cast<const unsigned char*>(texts_.back().c_str()), texts_.back().size()});
        names.push_back(name);
    }
    std::deque<std::string> texts_;
    std::vector<base::Embedded_File> rows_;
};

}  // namespace setup_test
