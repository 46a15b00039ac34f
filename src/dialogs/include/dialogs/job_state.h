// Every answer of one job, from its first prompt to its reset.
#pragma once

#include <string>

namespace kestralin {

struct JobState {
    float selection = 0;
    float seed = 0;
    std::string inputName;
    std::string inputDirectory;
    std::string outputName;
    std::string outputDirectory;
    std::string destination;
};

// Every number back to 0 and every text to empty.
inline void resetJob(JobState& job) { job = JobState{}; }

}  // namespace kestralin
