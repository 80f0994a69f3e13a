// gen_sample.cpp - writes deterministic sample message files and a synthetic
// ROM image. (first version: to be filled in)
int main() { return 0; }
