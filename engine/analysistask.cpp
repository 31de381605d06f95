#include "analysistask.h"

#include "fatalerror.h"
#include "fea/supportcheck.h"
#include "outputfile.h"
#include "runcontrol.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

CAnalysisTask::CAnalysisTask(const std::string& modelFile)
    : modelFile_(modelFile), ownedModel_(std::make_unique<CMesh>()), model_(ownedModel_.get()),
      ownsModel_(true) {}

CAnalysisTask::CAnalysisTask(CMesh& model) : modelFile_(model.name), model_(&model) {}

std::string CAnalysisTask::elapsedTimeLine(long seconds) {
    const long h = seconds / 3600, r = seconds % 3600, m = r / 60, s = r % 60;
    char line[96];
    if (h > 0)
        std::snprintf(line, sizeof line,
                      "FEA finished, time consumed = %3ld hr %3ld min %3ld sec\n", h, m, s);
    else if (m > 0)
        std::snprintf(line, sizeof line, "FEA finished, time consumed = %3ld min %3ld sec\n", m, s);
    else
        std::snprintf(line, sizeof line, "FEA finished, time consumed = %3ld sec\n", s);
    return line;
}

int CAnalysisTask::run() {
    const std::time_t t0 = std::time(nullptr);
    if (status_ == 0) {
        if (type_ == 1)
            analyse();
        else if (type_ == 0)
            std::printf("No task has been performed.\n\n");
        else
            FatalError("Analysis error: unidentified task.");
    }
    const std::time_t t1 = std::time(nullptr);
    if (type_ == 1 && ownsModel_) {
        WriteOutputFile(model_->name + ".log", elapsedTimeLine(static_cast<long>(t1 - t0)));
    }
    std::fflush(stdout);
    return status_;
}

void CAnalysisTask::analyse() {
    std::printf("[%s] BEGIN OF ANALYSIS\n", timeStamp().c_str());
    read();
    compute();
    print();
    std::printf("[%s] END OF ANALYSIS\n", timeStamp().c_str());
}

void CAnalysisTask::read() {
    CMesh& m = *model_;
    if (m.elements.empty()) {
        m.readModel(modelFile_);
        // A hand-written model may hold its structure too loosely; round-off can hide that
        // from the solver, so the supports are checked on their own.
        SupportCheck::warn(m);
        return;
    }
    // A model already in memory (the optimizer's working model) is checked and cleared of the
    // files of its previous analysis; its equation arrays are rebuilt in the storage they have.
    if (static_cast<int>(m.nodes.size()) > MaxNodes)
        FatalError("Input error: number of nodes exceeded.");
    m.deleteStaleFiles();
    if (m.problemType == 0)
        FatalError("Input error: problem type is zero.");
    if (m.analysisType == 0)
        FatalError("Input error: analysis type is zero.");
}

void CAnalysisTask::compute() {
    CMesh& m = *model_;
    if (m.analysisType == 0)
        FatalError("Input error: analysis type is zero.");
    // Four-node elements have a formulation only in plane stress and plane strain models.
    m.checkElementFormulation();
    m.numberEquations();
    m.allocateEquationArrays();
    m.buildProfile();
    m.assembleStiffness();
    if (m.analysisType == 1)
        m.assembleLoads();
    m.factorize();
    if (m.analysisType != 1)
        return;
    m.solve();
    // A model read for this analysis alone needs the factor no longer: its storage goes back
    // before the element results take theirs. The optimizer's model keeps it for the next one.
    if (ownsModel_)
        m.releaseStiffness();
    // Each load case in turn leaves its displacements, stresses and strain energies in the model
    // and writes its result files; case 1 comes last, so the model ends up holding its results
    // (the listings print them). The element strain energies, which an optimization ranks the
    // elements by, and the compliance become the weighted sums over the cases.
    const int cases = m.loadCaseCount();
    std::vector<double> weightedEnergy;
    double weightedTotal = 0.0;
    m.caseCompliances.assign(static_cast<std::size_t>(cases), 0.0);
    const bool weighted = cases > 1 || m.loadCaseWeight(1) != 1.0;
    for (int loadCase = cases; loadCase >= 1; --loadCase) {
        caseResults(loadCase);
        if (m.outputSwitches[3] == 0)
            continue;
        m.caseCompliances[static_cast<std::size_t>(loadCase - 1)] = m.totalStrainEnergy;
        if (!weighted)
            continue;
        const double weight = m.loadCaseWeight(loadCase);
        weightedEnergy.resize(m.elements.size(), 0.0);
        for (std::size_t e = 0; e < m.elements.size(); ++e)
            weightedEnergy[e] += weight * m.elements[e].strainEnergy;
        weightedTotal += weight * m.totalStrainEnergy;
    }
    if (weighted && m.outputSwitches[3] != 0) {
        for (std::size_t e = 0; e < m.elements.size(); ++e)
            m.elements[e].strainEnergy = weightedEnergy[e];
        m.totalStrainEnergy = weightedTotal;
    }
    if (cases > 1 && m.outputSwitches[3] != 0)
        for (int loadCase = 1; loadCase <= cases; ++loadCase)
            std::printf("Load case %d: weight %g, mean compliance %E\n", loadCase,
                        m.loadCaseWeight(loadCase),
                        m.caseCompliances[static_cast<std::size_t>(loadCase - 1)]);
}

void CAnalysisTask::caseResults(int loadCase) {
    CMesh& m = *model_;
    m.storeDisplacements(loadCase);
    // A solution that overflowed (loads of 1e300, a stiffness out of range) is no result.
    for (const CNode& node : m.nodes) {
        for (const double d : node.displacements) {
            if (!std::isfinite(d))
                FatalErrorF("Analysis error: node %d has displacement %g; the loads or the "
                            "material stiffness are out of range.",
                            node.id, d);
        }
    }
    const auto& out = m.outputSwitches;
    const auto& prt = m.printSwitches;
    if (out[0] == 2)
        m.writeDisplacementFile(loadCase);
    if (out[1] != 0 || out[2] != 0 || prt[7] != 0 || prt[8] != 0) {
        m.computeStresses();
        for (const CElement& element : m.elements) {
            if (element.isActive() && !std::isfinite(element.vonMises))
                FatalErrorF("Analysis error: element %d has the stress %g; the loads or the "
                            "material stiffness are out of range.",
                            element.id, element.vonMises);
        }
    }
    if (out[1] == 2)
        m.writeGaussPointFile(loadCase);
    if (out[2] == 2)
        m.writeVonMisesFile(loadCase);
    if (out[3] != 0) {
        m.computeStrainEnergy();
        if (out[3] == 2)
            m.writeStrainEnergyFile(loadCase);
    }
}

void CAnalysisTask::print() {
    const CMesh& m = *model_;
    const auto& prt = m.printSwitches;
    int sum = 0;
    for (int k = 0; k <= 9; ++k)
        sum += prt[static_cast<std::size_t>(k)];
    if (type_ != 1 || sum <= 0)
        return;
    std::printf("Printing results... ");
    m.printHeader();
    m.printTitle();
    m.printThickness();
    m.printEquationCount();
    if (prt[0] != 0)
        m.printSystems();
    if (prt[1] != 0)
        m.printNodes(prt[10]);
    if (prt[2] != 0)
        m.printElements(prt[11]);
    if (prt[3] != 0)
        m.printProperties();
    if (prt[4] != 0)
        m.printConstraints();
    if (prt[5] != 0)
        m.printLoads();
    if (prt[6] != 0)
        m.printDisplacements(prt[10]);
    if (prt[7] != 0)
        m.printVonMises(prt[11]);
    if (prt[8] != 0)
        m.printGaussPointStresses(prt[11], prt[12]);
    std::printf("Done.\n");
}
