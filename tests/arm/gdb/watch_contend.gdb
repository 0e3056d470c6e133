watch '(anonymous namespace)::late'
continue
