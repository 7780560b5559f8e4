#pragma once

#include <QString>
#include <QtGlobal>

// Where the build put the programs and the sample files. ctest hands them over
// in the environment instead of compiling them in, so an object file does not
// depend on the folder it was built in and the compiler cache serves every
// clone of the tree.
namespace TestPaths {

inline QString fromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the test through ctest", name);
    return value;
}

inline QString program()
{
    return fromEnvironment("KORVANE_PATH");
}
inline QString simulator()
{
    return fromEnvironment("KORVANE_SIM_PATH");
}
inline QString cli()
{
    return fromEnvironment("KORVANE_CLI_PATH");
}
inline QString sampleConfig()
{
    return fromEnvironment("KORVANE_SAMPLE_CONF");
}

} // namespace TestPaths
